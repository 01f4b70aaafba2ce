/*
 * Checks the shortcut actions, the item query and their fixed names and texts against an app
 * delegate on fake desktop facilities. An action gets a queue, a stop token and a completion; it
 * first waits for the process-wide delegate, then works through the delegate's objects and answers
 * with a value, an error or a cancellation. Two clocks matter: waits for the delegate pause on
 * `main`, while sampling needs the platform to run, so a read needs both moved forward. Tests that
 * use the stored items or the panel must call `launch` first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Support/FakeAppPlatform.h"
#include "Vexa/App/AppDelegate.h"
#include "Vexa/App/VexaIntentRuntime.h"
#include "Vexa/App/VexaIntents.h"
#include "Vexa/App/VexaItemEntity.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"

namespace vexa {
namespace {

using namespace vexa::testing;
using DelegateResult = IntentResult<std::shared_ptr<AppDelegate>>;

/// Records the one completion an action makes.
template <class T>
struct Outcome {
    // A list and not a single slot, so that a second completion shows up as a wrong size instead
    // of overwriting the first.
    std::vector<IntentResult<T>> results;
    // The callback keeps a pointer to this object, so the Outcome must stay in place until no
    // completion can arrive any more.
    auto recorder() {
        return [this](IntentResult<T> result) { results.push_back(std::move(result)); };
    }
    bool done() const { return !results.empty(); }
    // Checks that exactly one completion came. The expectation does not stop the function, and
    // `front` needs an element, so call this once an answer is known to be there.
    const IntentResult<T>& only() const {
        EXPECT_EQ(results.size(), 1u);
        return results.front();
    }
};

/// A delegate on fake desktop facilities, and the main thread's queue (on virtual time) that the
/// actions wait on. The process-wide reference starts and ends empty.
struct IntentsTest : ::testing::Test {
    // Declared before the delegate, which is built on it, so that it is destroyed after the
    // fixture's hold on the delegate is gone.
    FakeAppPlatform platform;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(platform);
    ManualQueue main;

    IntentsTest() { VexaIntentRuntime::setDelegate({}); }
    ~IntentsTest() override {
        // Runs after each test, including those that never launched the delegate and the one that
        // already terminated it, so termination has to accept both.
        delegate->applicationWillTerminate();
        VexaIntentRuntime::setDelegate({});
    }

    // Launching also publishes the delegate to the runtime, so actions started afterwards find it
    // at their first look.
    void launch() {
        delegate->applicationDidFinishLaunching();
        platform.run();
    }
    /// Lets the actions' waits and the sampling run for `seconds`.
    void run(double seconds) {
        // The small tolerance absorbs rounding in the repeated sum. Ten additions of 0.1 give
        // 0.9999999999999999, so without it `run(1.0)` would take an eleventh step.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            // Both clocks move in turn by short steps, so work that one side hands to the other is
            // picked up within about 0.1 s and not only at the end.
            main.advance(0.1);
            platform.run(0.1);
        }
        main.runUntilIdle();
        platform.run();
    }
};

TEST(VexaIntentErrorTest, EachErrorHasItsFixedMessage) {
    const std::vector<std::pair<VexaIntentError, std::string>> table{
        {VexaIntentError::notReady, "Meridune is not ready."},
        {VexaIntentError::noReading, "No reading is available for this metric."},
        {VexaIntentError::missingItem, "This menu bar item is no longer available."},
        {VexaIntentError::presetUnavailable, "Meridune couldn\u2019t activate this preset."},
        {VexaIntentError::panelUnavailable, "Meridune couldn\u2019t open a menu bar panel."},
    };
    for (const auto& [error, message] : table) EXPECT_EQ(errorDescription(error), message);
    EXPECT_EQ(errorDescription(VexaIntentError::presetUnavailable).find('\''), std::string::npos)
        << "a typographic apostrophe, not an ASCII one";
}

TEST_F(IntentsTest, TheRuntimeHoldsTheDelegateWeaklyAndTerminationClearsItFirst) {
    launch();
    EXPECT_EQ(VexaIntentRuntime::delegate(), delegate);
    // The fixture still owns the delegate here, so the null that follows comes from termination
    // clearing the reference and not from the object having died.
    delegate->applicationWillTerminate();
    EXPECT_EQ(VexaIntentRuntime::delegate(), nullptr);

    auto other = std::make_shared<AppDelegate>(platform);
    VexaIntentRuntime::setDelegate(other);
    // `other` is the test's only strong reference, so if the runtime held one too, the object
    // would survive the reset and `watch` would not expire.
    std::weak_ptr<AppDelegate> watch = other;
    other.reset();
    EXPECT_TRUE(watch.expired()) << "the runtime never keeps the delegate alive";
    EXPECT_EQ(VexaIntentRuntime::delegate(), nullptr);
}

TEST_F(IntentsTest, AWaitForADelegateThatIsThereDoesNotPause) {
    VexaIntentRuntime::setDelegate(delegate);
    Outcome<std::shared_ptr<AppDelegate>> outcome;
    VexaIntentRuntime::waitForDelegate(main, {}, outcome.recorder());
    ASSERT_TRUE(outcome.done()) << "answered within the call";
    EXPECT_EQ(std::get<std::shared_ptr<AppDelegate>>(outcome.only()), delegate);
    // No timer was queued either, so nothing can answer a second time later.
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(IntentsTest, AWaitSeesADelegateThatAppearsAtTheNextLook) {
    Outcome<std::shared_ptr<AppDelegate>> outcome;
    VexaIntentRuntime::waitForDelegate(main, {}, outcome.recorder());
    // Looks come every 0.1 s, starting at 0. The delegate is set at 1.45 s, between the looks at
    // 1.4 and 1.5, and the next advance to 1.55 s crosses the latter.
    main.advance(1.45);
    VexaIntentRuntime::setDelegate(delegate);
    EXPECT_FALSE(outcome.done());
    main.advance(0.1);
    ASSERT_TRUE(outcome.done()) << "seen at the look 1.5 s after the start";
    EXPECT_EQ(std::get<std::shared_ptr<AppDelegate>>(outcome.only()), delegate);
}

TEST_F(IntentsTest, AWaitLooksThirtyTimesAndFailsAfterTheThirtiethPause) {
    Outcome<std::shared_ptr<AppDelegate>> never, late;
    VexaIntentRuntime::waitForDelegate(main, {}, never.recorder());
    // The thirty looks fall at 0, 0.1 and so on up to 2.9 s, and the last pause ends at 3.0 s. At
    // 2.95 s the looks are used up but the failure is not yet reported.
    main.advance(2.95);
    EXPECT_FALSE(never.done());
    // Set during the last pause: the wait has looked 30 times already and does not look again.
    VexaIntentRuntime::setDelegate(delegate);
    main.advance(0.1);
    ASSERT_TRUE(never.done());
    EXPECT_EQ(std::get<VexaIntentError>(never.only()), VexaIntentError::notReady);
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(IntentsTest, WaitsCountTheirOwnLooksAndACancelledOneEndsAtOnce) {
    Outcome<std::shared_ptr<AppDelegate>> first, second, cancelled;
    std::stop_source stop;
    VexaIntentRuntime::waitForDelegate(main, {}, first.recorder());
    VexaIntentRuntime::waitForDelegate(main, stop.get_token(), cancelled.recorder());
    main.advance(1.0);
    // Starts one second after the first wait, so their limits differ: the first ends at 3.0 s,
    // this one at 4.0 s. A shared count of looks would end them together.
    VexaIntentRuntime::waitForDelegate(main, {}, second.recorder());

    stop.request_stop();
    EXPECT_FALSE(cancelled.done()) << "the cancellation is delivered on the main thread's queue";
    main.runUntilIdle();
    ASSERT_TRUE(cancelled.done());
    EXPECT_TRUE(std::holds_alternative<IntentCancelled>(cancelled.only()));

    // Brings the clock to 3.05 s, past the first limit but short of the second; the next advance
    // reaches 4.05 s.
    main.advance(2.05);
    ASSERT_TRUE(first.done());
    EXPECT_EQ(std::get<VexaIntentError>(first.only()), VexaIntentError::notReady);
    EXPECT_FALSE(second.done());
    main.advance(1.0);
    ASSERT_TRUE(second.done());
    EXPECT_EQ(std::get<VexaIntentError>(second.only()), VexaIntentError::notReady);
    EXPECT_EQ(cancelled.results.size(), 1u) << "a cancelled wait never answers again";
}

TEST_F(IntentsTest, AWaitCancelledBeforeItStartsPausesNotAtAll) {
    Outcome<std::shared_ptr<AppDelegate>> outcome;
    std::stop_source stop;
    stop.request_stop();
    VexaIntentRuntime::waitForDelegate(main, stop.get_token(), outcome.recorder());
    // The clock is not advanced, so the answer cannot come from a pause running out; the
    // cancellation only needs the queue to be drained.
    main.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_TRUE(std::holds_alternative<IntentCancelled>(outcome.only()));
}

TEST_F(IntentsTest, TheReadActionSamplesTheMetricsPartAfresh) {
    launch();
    // Changed after launch, so a reading taken earlier could not produce the expected texts. The
    // rate is shown in decimal millions: 2,500,000 / 1,000,000 gives 2.5M, and 0.57 becomes 57%.
    platform.downloadRate = 2'500'000;
    platform.cpuUsage = 0.57;
    struct Row {
        VexaShortcutMetric metric;
        std::optional<std::string> text;
        std::optional<VexaIntentError> error;
    };
    const std::vector<Row> table{
        {VexaShortcutMetric::cpu, "57%", std::nullopt},
        {VexaShortcutMetric::memory, "8G", std::nullopt},
        {VexaShortcutMetric::network, "\u21932.5M", std::nullopt},
        {VexaShortcutMetric::battery, std::nullopt, VexaIntentError::noReading},
        {VexaShortcutMetric::gpu, std::nullopt, VexaIntentError::noReading},
    };
    for (const auto& row : table) {
        Outcome<std::string> outcome;
        ReadVexaMetricIntent intent;
        intent.metric = row.metric;
        intent.perform(main, {}, outcome.recorder());
        // The read answers only after sampling, which takes time on the platform's side, so both
        // clocks run before the outcome is checked.
        run(1.5);
        ASSERT_TRUE(outcome.done()) << toRaw(row.metric);
        if (row.text) {
            EXPECT_EQ(std::get<std::string>(outcome.only()), *row.text) << toRaw(row.metric);
        } else {
            EXPECT_EQ(std::get<VexaIntentError>(outcome.only()), *row.error) << toRaw(row.metric);
        }
    }
}

TEST_F(IntentsTest, EveryActionFailsAsNotReadyWithoutADelegateAndAsCancelledWhenStopped) {
    ReadVexaMetricIntent read;
    read.metric = VexaShortcutMetric::cpu;
    SelectVexaPresetIntent preset;
    preset.preset = VexaShortcutPreset::batteryLife;
    SetVexaItemVisibilityIntent visibility;
    visibility.item = VexaItemEntity{"mbi-a", "A"};
    Outcome<std::string> readOutcome;
    Outcome<IntentDone> presetOutcome, visibilityOutcome, panelOutcome, stoppedOutcome;
    // Nothing has published a delegate, so each of these actions starts by waiting for one.
    read.perform(main, {}, readOutcome.recorder());
    preset.perform(main, {}, presetOutcome.recorder());
    visibility.perform(main, {}, visibilityOutcome.recorder());
    OpenVexaPanelIntent{}.perform(main, {}, panelOutcome.recorder());
    std::stop_source stop;
    OpenVexaPanelIntent{}.perform(main, stop.get_token(), stoppedOutcome.recorder());
    // The stop comes at 1 s, well before the limit of 3.0 s, so the stopped action must end as
    // cancelled. The further 2.1 s bring the clock to 3.1 s, where the others give up.
    main.advance(1);
    stop.request_stop();
    main.advance(2.1);

    EXPECT_EQ(std::get<VexaIntentError>(readOutcome.only()), VexaIntentError::notReady);
    for (auto* outcome : {&presetOutcome, &visibilityOutcome, &panelOutcome})
        EXPECT_EQ(std::get<VexaIntentError>(outcome->only()), VexaIntentError::notReady);
    EXPECT_TRUE(std::holds_alternative<IntentCancelled>(stoppedOutcome.only()));
}

TEST_F(IntentsTest, ADelegateWithoutItsObjectsFailsEachActionWithItsOwnError) {
    // Published but never launched: no scheduler, no settings session, no status-item controller.
    VexaIntentRuntime::setDelegate(delegate);
    ReadVexaMetricIntent read;
    read.metric = VexaShortcutMetric::memory;
    SelectVexaPresetIntent preset;
    preset.preset = VexaShortcutPreset::development;
    SetVexaItemVisibilityIntent visibility;
    visibility.item = VexaItemEntity{"mbi-a", "A"};
    Outcome<std::string> readOutcome;
    Outcome<IntentDone> presetOutcome, visibilityOutcome, panelOutcome;
    Outcome<std::vector<VexaItemEntity>> items;
    // The delegate is found at the first look, so each action answers without the clock moving.
    // The errors therefore come from the object each one needs, and not from the wait.
    read.perform(main, {}, readOutcome.recorder());
    preset.perform(main, {}, presetOutcome.recorder());
    visibility.perform(main, {}, visibilityOutcome.recorder());
    OpenVexaPanelIntent{}.perform(main, {}, panelOutcome.recorder());
    VexaItemQuery{}.suggestedEntities(main, {}, items.recorder());

    EXPECT_EQ(std::get<VexaIntentError>(readOutcome.only()), VexaIntentError::notReady);
    EXPECT_EQ(std::get<VexaIntentError>(presetOutcome.only()), VexaIntentError::presetUnavailable);
    EXPECT_EQ(std::get<VexaIntentError>(visibilityOutcome.only()), VexaIntentError::missingItem);
    EXPECT_EQ(std::get<VexaIntentError>(panelOutcome.only()), VexaIntentError::panelUnavailable);
    // The query has no error for this case: without a store it suggests an empty list.
    EXPECT_TRUE(std::get<std::vector<VexaItemEntity>>(items.only()).empty());
}

TEST_F(IntentsTest, AReadStoppedWhileItSamplesEndsCancelled) {
    launch();
    Outcome<std::string> outcome;
    std::stop_source stop;
    ReadVexaMetricIntent intent;
    intent.metric = VexaShortcutMetric::cpu;
    intent.perform(main, stop.get_token(), outcome.recorder());
    // Lets the sampling begin without giving it time to finish, so the stop arrives in the middle
    // of the read.
    platform.run();
    stop.request_stop();
    run(1.5);
    EXPECT_TRUE(std::holds_alternative<IntentCancelled>(outcome.only()));
}

TEST_F(IntentsTest, TheVisibilityActionShowsOrHidesAsTheUserAndSavesTheChoice) {
    launch();
    // A copy, so its identifier stays usable while the loop changes the stored item.
    const auto first = delegate->itemStore()->items().at(0);
    struct Row {
        std::optional<VexaItemEntity> item;
        bool visible;
        bool succeeds;
    };
    // The rows run in order on the same store. Only the identifier selects the item, whatever name
    // the entity carries, and hiding an already hidden item still succeeds. An unknown identifier
    // and an absent item give the same error.
    const std::vector<Row> table{
        {VexaItemEntity{first.id, "whatever name it had"}, false, true},
        {VexaItemEntity{first.id, ""}, false, true},
        {VexaItemEntity{first.id, ""}, true, true},
        {VexaItemEntity{"mbi-deleted-since", "Gone"}, true, false},
        {std::nullopt, true, false},
    };
    for (const auto& row : table) {
        Outcome<IntentDone> outcome;
        SetVexaItemVisibilityIntent intent;
        intent.item = row.item;
        intent.visible = row.visible;
        intent.perform(main, {}, outcome.recorder());
        ASSERT_TRUE(outcome.done());
        if (row.succeeds) {
            EXPECT_TRUE(std::holds_alternative<IntentDone>(outcome.only()));
            EXPECT_EQ(delegate->itemStore()->items().at(0).visible, row.visible);
            // A second store built on the same user defaults reads what was persisted, so a change
            // made only in memory would fail here.
            MenuBarItemStore saved(platform.userDefaults, std::nullopt);
            EXPECT_EQ(saved.items().at(0).visible, row.visible) << "saved in the item store";
        } else {
            EXPECT_EQ(std::get<VexaIntentError>(outcome.only()), VexaIntentError::missingItem);
        }
    }
    const auto registry = delegate->statusItems()->registry();
    // The change must count as the user's own choice, not merely flip the visible flag.
    EXPECT_EQ(registry.items.at(0).visibilityOwner, VisibilityOwner::user);
}

TEST_F(IntentsTest, ThePanelActionOpensTheFirstItemsPanelAndFailsWithoutItems) {
    launch();
    Outcome<IntentDone> opened;
    OpenVexaPanelIntent{}.perform(main, {}, opened.recorder());
    EXPECT_TRUE(std::holds_alternative<IntentDone>(opened.only()));
    EXPECT_EQ(delegate->panels()->itemID(), delegate->itemStore()->items().at(0).id);

    delegate->panels()->close();
    // The list is read anew on each pass because every removal changes it.
    while (!delegate->itemStore()->items().empty())
        delegate->itemStore()->remove(delegate->itemStore()->items().front().id);
    Outcome<IntentDone> none;
    OpenVexaPanelIntent{}.perform(main, {}, none.recorder());
    EXPECT_EQ(std::get<VexaIntentError>(none.only()), VexaIntentError::panelUnavailable);
}

TEST_F(IntentsTest, TheQuerySuggestsTheStoredItemsAndResolvesSavedIdentifiersInTheirOrder) {
    launch();
    auto* items = delegate->statusItems();
    // Removes the items that launching provided, so the expected lists hold just the two saved
    // below.
    while (!delegate->itemStore()->items().empty())
        delegate->itemStore()->remove(delegate->itemStore()->items().front().id);
    MenuBarItemConfig a{.id = "mbi-a", .name = "Work CPU", .metrics = {MetricPart::cpuTotal}};
    // With an empty name the item goes by a default built from its metrics, here "CPU + Memory".
    const MenuBarItemConfig b{.id = "mbi-b", .name = "", .metrics = {MetricPart::cpuTotal, MetricPart::memoryUsed}};
    ASSERT_TRUE(items->save(a));
    ASSERT_TRUE(items->save(b));
    const VexaItemEntity entityA{"mbi-a", "Work CPU"};
    const VexaItemEntity entityB{"mbi-b", "CPU + Memory"};

    // No value asks for the suggestions, while a list, even an empty one, asks for exactly those
    // identifiers.
    const auto query = [&](std::optional<std::vector<std::string>> identifiers) {
        Outcome<std::vector<VexaItemEntity>> outcome;
        if (identifiers) {
            VexaItemQuery{}.entities(*identifiers, main, {}, outcome.recorder());
        } else {
            VexaItemQuery{}.suggestedEntities(main, {}, outcome.recorder());
        }
        EXPECT_TRUE(outcome.done());
        // The expectation above does not stop the lambda, so a missing answer yields an empty list
        // and `only` is not called without a result.
        return outcome.done() ? std::get<std::vector<VexaItemEntity>>(outcome.only()) : std::vector<VexaItemEntity>{};
    };
    EXPECT_EQ(query(std::nullopt), (std::vector{entityA, entityB})) << "in store order, B under its default name";
    // The answer follows the order asked for, B before A although the store has A first, and the
    // unknown identifier is dropped without an error. The next check shows that duplicates are
    // kept.
    EXPECT_EQ(query(std::vector<std::string>{"mbi-b", "mbi-deleted-since", "mbi-a"}), (std::vector{entityB, entityA}));
    EXPECT_EQ(query(std::vector<std::string>{"mbi-a", "mbi-a"}), (std::vector{entityA, entityA}));
    EXPECT_EQ(query(std::vector<std::string>{"MBI-A"}), std::vector<VexaItemEntity>{}) << "identifiers match exactly";
    EXPECT_EQ(query(std::vector<std::string>{}), std::vector<VexaItemEntity>{});

    // The entity's name is read from the store at query time, so only the identifier has to stay
    // the same.
    a.name = "Build CPU";
    ASSERT_TRUE(items->save(a));
    EXPECT_EQ(query(std::vector<std::string>{"mbi-a"}), (std::vector{VexaItemEntity{"mbi-a", "Build CPU"}}))
        << "a saved shortcut's identifier finds the renamed item";
}

TEST(VexaShortcutVocabularyTest, MetricsAndPresetsKeepTheirRawValuesTitlesAndReadings) {
    const std::vector<std::tuple<VexaShortcutMetric, std::string, std::string, MetricPart>> metrics{
        {VexaShortcutMetric::cpu, "cpu", "CPU", MetricPart::cpuTotal},
        {VexaShortcutMetric::memory, "memory", "Memory", MetricPart::memoryUsed},
        {VexaShortcutMetric::network, "network", "Network Download", MetricPart::networkDown},
        {VexaShortcutMetric::disk, "disk", "Free Disk Space", MetricPart::diskFree},
        {VexaShortcutMetric::battery, "battery", "Battery Level", MetricPart::batteryPercent},
        {VexaShortcutMetric::gpu, "gpu", "GPU", MetricPart::gpuUsage},
    };
    // A metric added without a row here fails at this point, and stopping the test keeps the
    // indexing below within both lists.
    ASSERT_EQ(metrics.size(), allVexaShortcutMetrics.size());
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const auto& [metric, raw, name, reading] = metrics[i];
        // The position is compared too, so reordering the list fails even when its content is
        // unchanged.
        EXPECT_EQ(allVexaShortcutMetrics[i], metric);
        EXPECT_EQ(toRaw(metric), raw);
        EXPECT_EQ(vexaShortcutMetricFromRaw(raw), metric);
        EXPECT_EQ(title(metric), name);
        EXPECT_EQ(part(metric), reading);
    }
    const std::vector<std::tuple<VexaShortcutPreset, std::string, std::string, SmartRevealPreset>> presets{
        {VexaShortcutPreset::development, "development", "Development", SmartRevealPreset::development},
        {VexaShortcutPreset::videoEditing, "videoEditing", "Video Editing", SmartRevealPreset::videoEditing},
        {VexaShortcutPreset::batteryLife, "batteryLife", "Battery Life", SmartRevealPreset::batteryLife},
        {VexaShortcutPreset::minimalMenuBar, "minimalMenuBar", "Minimal Menu Bar", SmartRevealPreset::minimalMenuBar},
    };
    ASSERT_EQ(presets.size(), allVexaShortcutPresets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& [preset, raw, name, applied] = presets[i];
        EXPECT_EQ(allVexaShortcutPresets[i], preset);
        EXPECT_EQ(vexaShortcutPresetFromRaw(raw), preset);
        EXPECT_EQ(title(preset), name);
        // Each shortcut preset must lead to the Smart Reveal preset of the same name, so a crossed
        // mapping shows up here.
        EXPECT_EQ(smartRevealPreset(preset), applied);
    }
    EXPECT_EQ(vexaShortcutMetricFromRaw("CPU"), std::nullopt) << "raw values match exactly";
    EXPECT_EQ(vexaShortcutPresetFromRaw("battery-life"), std::nullopt);
}

TEST(VexaAppShortcutsTest, FourPhrasesWithTheApplicationsName) {
    const auto& shortcuts = VexaAppShortcuts::appShortcuts();
    // Stops the test on a wrong count, since the loop below indexes the shortcuts by table
    // position.
    ASSERT_EQ(shortcuts.size(), 4u);
    using Action = VexaAppShortcut::Action;
    const std::vector<std::tuple<Action, std::string, std::string, std::string>> table{
        {Action::readMetric, "Read a metric in Meridune", "Read Metric", "gauge"},
        {Action::openPanel, "Open the panel in Meridune", "Open Panel", "menubar.rectangle"},
        {Action::selectPreset, "Select a preset in Meridune", "Select Preset", "bell.badge"},
        {Action::setItemVisibility, "Set item visibility in Meridune", "Set Item Visibility", "eye"},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [action, phrase, shortTitle, symbol] = table[i];
        EXPECT_EQ(shortcuts[i].action, action);
        // The phrase is built from the application name passed in, so the expected text holds that
        // name at its end.
        EXPECT_EQ(shortcuts[i].phrase("Meridune"), phrase);
        EXPECT_EQ(shortcuts[i].shortTitle(), shortTitle);
        EXPECT_EQ(shortcuts[i].symbol, symbol);
    }
}

}  // namespace
}  // namespace vexa
