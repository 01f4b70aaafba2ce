/*
 * Checks that a callback goes quiet once the handle or owner behind it ends. observe() returns an
 * Observation that keeps one callback listed for notify(), while guard() wraps a callback that
 * does nothing more after its Lifetime has ended or been destroyed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/ObserverList.h"

namespace vexa {
namespace {

TEST(ObserverList, TellsObserversInOrderUntilTheirObservationEnds) {
    ObserverList list;
    std::vector<std::string> told;
    auto a = list.observe([&] { told.push_back("a"); });
    auto b = list.observe([&] { told.push_back("b"); });
    list.notify();
    b.cancel();
    list.notify();
    EXPECT_EQ(told, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(ObserverList, ObserversMayEndObservationsAndAddNewOnesWhileBeingTold) {
    ObserverList list;
    std::vector<std::string> told;
    std::optional<Observation> second;
    std::optional<Observation> late;
    auto first = list.observe([&] {
        told.push_back("first");
        second.reset();  // ends the next observer before it is told
        // An observer added during a round waits for the next one, so the first notify() leaves
        // only "first" in the record. The check on late keeps the second round from replacing the
        // observation that is about to be told.
        if (!late) late = list.observe([&] { told.push_back("late"); });
    });
    second = list.observe([&] { told.push_back("second"); });
    list.notify();
    EXPECT_EQ(told, (std::vector<std::string>{"first"}));
    list.notify();
    EXPECT_EQ(told, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(ObserverList, AnObservationMayOutliveTheList) {
    std::optional<Observation> observation;
    {
        ObserverList list;
        observation = list.observe([] {});
    }
    observation.reset();  // must not touch the destroyed list
    SUCCEED();
}

TEST(Lifetime, GuardedCallbacksGoQuietOnceTheOwnerIsGone) {
    int calls = 0;
    std::function<void(int)> add;
    std::function<bool()> answer;
    {
        Lifetime lifetime;
        add = lifetime.guard([&](int n) { calls += n; });
        // A callback with a result needs a fallback for when its owner is gone: answer() gives
        // true inside the block and false after it.
        answer = lifetime.guard([] { return true; }, false);
        add(2);
        EXPECT_TRUE(answer());
    }
    // Dropped, so calls stays at 2 instead of reaching 7.
    add(5);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(answer());
}

TEST(Lifetime, EndTurnsCallbacksInertBeforeDestruction) {
    Lifetime lifetime;
    int calls = 0;
    auto bump = lifetime.guard([&] { ++calls; });
    lifetime.end();
    bump();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(lifetime.ended());
}

}  // namespace
}  // namespace vexa
