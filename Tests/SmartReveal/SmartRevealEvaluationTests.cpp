/*
 * Replays timed frames through SmartRevealStore and checks which rule reveals each item and when
 * an activation is raised. The scenario table describes time as spans of frames with one reading,
 * and a single loop sets the clock, evaluates each frame and compares the result. State builds up
 * in the store from frame to frame, so the spans of a scenario depend on their order. Two further
 * tests cover which rules take part and what happens when an activation callback deletes rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"

using namespace vexa;

namespace {

// The frame's CPU usage: over the rules' 50 %, under it, or not sampled.
enum class Reading { high, low, none };
// What is done to the store once, ahead of a span's first frame.
enum class Before { nothing, suppress, interrupt };

MetricsFrame frame(Reading reading) {
    MetricsFrame f;
    // The rules' threshold is 50, so 0.9 counts as 90 and matches, and 0.1 counts as 10 and
    // doesn't. With none the snapshot stays absent, so the rule gets no answer rather than false.
    if (reading != Reading::none) f.cpu.emplace().totalUsage = reading == Reading::high ? 0.9 : 0.1;
    return f;
}

/// Frames every 2 seconds from `from` to `to` (uptime), each expected to reveal `revealed` (rule
/// indexes); `activated` are the activations the whole span raises, in order.
struct Span {
    double from;
    double to;
    Reading reading;
    // Holds at most one index, since a scenario's rules share one target and the store reveals a
    // target through a single rule.
    std::vector<int> revealed;
    std::vector<int> activated = {};
    Before before = Before::nothing;
    // The answer given when the store asks whether the item can be revealed. While it is false the
    // frames leave the rules' state alone: a hold begun at 100 is still running at 142 and is long
    // complete by then, despite low readings between.
    bool canReveal = true;
};

struct Scenario {
    const char* name;
    /// Hold and recovery of each rule; every rule reveals the same item.
    std::vector<std::pair<std::int64_t, std::int64_t>> rules;
    std::vector<Span> spans;
};

constexpr auto high = Reading::high;
constexpr auto low = Reading::low;
constexpr auto none = Reading::none;

}  // namespace

TEST(SmartRevealEvaluation, WorkedExamples) {
    // A run is timed from its first frame. With hold 10, a match first seen at 100 has lasted 8
    // seconds at 108 and 10 at 110, where the rule turns active. With recovery 30, a clear first
    // seen at 200 ends the reveal at 230, not at 228. Suppression outlasts the frame without data
    // at 120 and ends with the clear one at 202; the hold then starts anew at 204 and completes at
    // 214. An interruption before 212 drops the recovery begun at 200, so it ends at 212 + 30 =
    // 242.
    const Scenario scenarios[] = {
        {"hold 10 at 2-second frames",
         {{10, 30}},
         {{100, 108, high, {}}, {110, 110, high, {0}, {0}}, {112, 150, high, {0}}}},
        {"hold 0", {{0, 30}}, {{100, 100, high, {0}, {0}}, {102, 110, high, {0}}}},
        {"a frame without data breaks the run",
         {{10, 30}},
         {{100, 106, high, {}}, {108, 108, none, {}}, {110, 118, high, {}}, {120, 120, high, {0}, {0}}}},
        {"a clear frame breaks the run",
         {{10, 30}},
         {{100, 106, high, {}}, {108, 108, low, {}}, {110, 118, high, {}}, {120, 120, high, {0}, {0}}}},
        {"recovery 30",
         {{0, 30}},
         {{100, 198, high, {0}, {0}}, {200, 228, low, {0}}, {230, 240, low, {}}, {242, 242, high, {0}, {0}}}},
        {"recovery 0", {{0, 0}}, {{100, 100, high, {0}, {0}}, {102, 102, low, {}}}},
        {"a match during recovery keeps the rule active without a new activation",
         {{10, 30}},
         {{100, 108, high, {}},
          {110, 198, high, {0}, {0}},
          {200, 208, low, {0}},
          {210, 230, high, {0}},
          {232, 260, low, {0}},
          {262, 262, low, {}}}},
        {"missing data keeps an active rule and restarts its recovery",
         {{0, 30}},
         {{100, 100, high, {0}, {0}},
          {102, 120, low, {0}},
          {122, 140, none, {0}},
          {142, 170, low, {0}},
          {172, 172, low, {}}}},
        {"two rules for one item: the first active rule in list order wins",
         {{10, 30}, {0, 30}},
         {{100, 100, high, {1}, {1}}, {102, 108, high, {1}}, {110, 110, high, {0}, {0}}, {112, 120, high, {0}}}},
        {"an item that cannot be revealed keeps its rules' state",
         {{10, 30}},
         {{100, 104, high, {}},
          {106, 140, low, {}, {}, Before::nothing, false},
          {142, 142, high, {0}, {0}},
          {144, 180, low, {}, {}, Before::nothing, false},
          {182, 182, low, {0}}}},
        {"suppression lasts while the condition holds",
         {{10, 30}},
         {{100, 108, high, {}},
          {110, 110, high, {0}, {0}},
          {112, 118, high, {}, {}, Before::suppress},
          {120, 120, none, {}},
          {122, 200, high, {}},
          {202, 202, low, {}},
          {204, 212, high, {}},
          {214, 214, high, {0}, {0}}}},
        {"interrupted timing restarts hold and recovery but keeps an active rule",
         {{10, 30}},
         {{100, 106, high, {}},
          {108, 116, high, {}, {}, Before::interrupt},
          {118, 118, high, {0}, {0}},
          {120, 120, high, {0}, {}, Before::interrupt},
          {122, 198, high, {0}},
          {200, 210, low, {0}},
          {212, 240, low, {0}, {}, Before::interrupt},
          {242, 242, low, {}}}},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        vexa::testing::FakeClock clock;
        // Clock, store and rules are new for each scenario but shared by its spans, so progress
        // carries over from span to span and never between scenarios.
        SmartRevealStore store(nullptr);
        std::vector<SmartRevealRule> rules;
        for (const auto& [hold, recovery] : scenario.rules) {
            rules.push_back(SmartRevealRule{.id = UUID::random(),
                                            .targetID = "mbi-cpu",
                                            .trigger = SmartRevealTrigger::cpuLoad,
                                            .threshold = 50,
                                            .hold = hold,
                                            .recovery = recovery,
                                            .enabled = true});
        }
        store.save(rules);
        // Finds a rule by comparing it whole. The random id keeps rules with equal settings apart,
        // and -1 fits no expected list, so an unknown rule fails the test.
        const auto indexOf = [&](const SmartRevealRule& rule) {
            for (std::size_t i = 0; i < rules.size(); ++i)
                if (rules[i] == rule) return static_cast<int>(i);
            return -1;
        };
        std::vector<int> activated;
        // Called from inside evaluate, so activations gather here while the frames run.
        store.onActivation = [&](const SmartRevealRule& rule) { activated.push_back(indexOf(rule)); };

        for (const Span& span : scenario.spans) {
            if (span.before == Before::suppress) store.suppressTarget("mbi-cpu");
            if (span.before == Before::interrupt) store.interruptTiming();
            // Cleared after the store has been suppressed or interrupted, so the list holds only
            // what this span's frames raise.
            activated.clear();
            // Both ends are included: 100 to 108 gives five frames. The whole-number times are
            // exact in a double, so the last frame can't be lost to rounding.
            for (double at = span.from; at <= span.to; at += 2) {
                clock.setUptime(at);
                const auto result = store.evaluate(frame(span.reading), clock.uptime(),
                                                   [&](const std::string&) { return span.canReveal; });
                std::vector<int> revealed;
                for (const auto& [target, rule] : result) revealed.push_back(indexOf(rule));
                EXPECT_EQ(revealed, span.revealed) << "at " << at;
            }
            // Checked once per span, because an activation marks the moment a rule turns active:
            // 110 to 198 reveals on every frame but activates once.
            EXPECT_EQ(activated, span.activated) << "from " << span.from << " to " << span.to;
        }
    }
}

TEST(SmartRevealEvaluation, OnlyEnabledRulesOfRevealableItemsTakePart) {
    SmartRevealStore store(nullptr);
    // Hold is left at its default, and the test expects a reveal on the very first frame, so it
    // relies on that default being no wait.
    const auto make = [](std::string target, bool enabled) {
        return SmartRevealRule{.id = UUID::random(),
                               .targetID = std::move(target),
                               .trigger = SmartRevealTrigger::cpuLoad,
                               .threshold = 50,
                               .enabled = enabled};
    };
    const auto shown = make("mbi-shown", true), other = make("mbi-other", true), off = make("mbi-off", false);
    store.save({shown, other, off});
    std::vector<std::string> asked;
    const auto result = store.evaluate(frame(high), 100, [&](const std::string& target) {
        asked.push_back(target);
        return target != "mbi-shown";
    });
    // Fixes the order as well as the set: items are asked about in list order, and the disabled
    // rule's item is not asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{"mbi-shown", "mbi-other"}));
    EXPECT_EQ(result, (SmartRevealStore::Reveals{{"mbi-other", other}}));
    // A rule that was passed over gets no state at all, whether its item couldn't be revealed or
    // the rule was off.
    EXPECT_FALSE(store.state(shown.id));
    EXPECT_FALSE(store.state(off.id));
}

// The first activation already removes both rules, so the second is no longer in the store when
// its turn comes. It must still activate and appear in the result.
TEST(SmartRevealEvaluation, AnActivationMayChangeTheRulesWhileTheWalkGoesOn) {
    SmartRevealStore store(nullptr);
    const auto make = [](std::string target) {
        return SmartRevealRule{.id = UUID::random(),
                               .targetID = std::move(target),
                               .trigger = SmartRevealTrigger::cpuLoad,
                               .threshold = 50,
                               .enabled = true};
    };
    const auto first = make("mbi-a"), second = make("mbi-b");
    store.save({first, second});
    std::vector<std::string> activated;
    store.onActivation = [&](const SmartRevealRule& rule) {
        activated.push_back(rule.targetID);
        // The user deletes every rule from the activation: the walk still finishes its list.
        store.remove(first.id);
        store.remove(second.id);
    };
    const auto result = store.evaluate(frame(high), 100, [](const std::string&) { return true; });
    EXPECT_EQ(activated, (std::vector<std::string>{"mbi-a", "mbi-b"}));
    EXPECT_EQ(result.size(), 2u);
    EXPECT_TRUE(store.rules().empty());
    // The removal takes effect from the next evaluation, which has no rules left to walk.
    EXPECT_TRUE(store.evaluate(frame(high), 102, [](const std::string&) { return true; }).empty());
}
