/*
 * Checks the Smart Reveal settings page on two levels: first the free functions behind it, which
 * pick a target, reset a condition and read or write thresholds, then the page itself driven by
 * clicks and keys. The page tests build a Page from a list of items, save rules, call show() and
 * then compare three things that may differ: the rules in the store, the draft under edit and what
 * the widgets display. Rules saved before show() decide the first draft; those saved later only
 * reach the list. The last test writes pictures for each theme.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tests/SettingsViews/SettingsViewsSupport.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeLoginItemService.h"
#include "Tests/Support/FakeSettingsWindow.h"
#include "Tests/Support/FakeUpdater.h"
#include "Tests/Support/FakeUserNotifier.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SmartRevealSettingsView.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

// Display and layout are fixed because these tests vary only parts, visibility and name. With the
// name left empty the page makes a title from the parts, such as "CPU + Memory" for the combined
// item below.
MenuBarItemConfig item(std::string id, std::vector<MetricPart> parts, bool visible, std::string name = "") {
    return MenuBarItemConfig{.id = std::move(id),
                             .name = std::move(name),
                             .metrics = std::move(parts),
                             .display = MenuBarDisplay::text,
                             .layout = MenuBarLayout::inline_,
                             .visible = visible};
}

// Starts from newRuleFor, so hold is 0, recovery 30, notifications are off and the id is new on
// each call. Trigger and threshold are set directly, not through chooseCondition, which would
// replace the given threshold with the default of the trigger.
SmartRevealRule rule(std::string target, SmartRevealTrigger trigger, double threshold,
                     std::optional<SmartRevealPresetSlot> slot = std::nullopt) {
    SmartRevealRule r = newRuleFor(target);
    r.trigger = trigger;
    r.threshold = threshold;
    r.presetSlot = slot;
    return r;
}

// Keeps the order of the items, since the order decides the outcome in the cases this is printed
// for.
std::vector<std::string> ids(const std::vector<MenuBarItemConfig>& items) {
    std::vector<std::string> result;
    for (const auto& i : items) result.push_back(i.id);
    return result;
}

// The page over a real item store and rule store, as the settings window builds it: the session's
// item operations go straight to the store, and Smart Reveal may show any hidden item.
struct Page {
    // Order matters in these members: both stores are built on defaults, the session on the stores
    // and the view on the session. Destruction runs the other way, so the view goes first and
    // defaults, login, updaters, poster and workspace outlive what was built on them.
    FakeDefaults defaults;
    FakeLoginItemService login;
    FakeUpdaters updaters;
    ManualMainPoster poster;
    FakeWorkspace workspace;
    std::shared_ptr<MenuBarItemStore> store;
    std::shared_ptr<SmartRevealStore> rules = std::make_shared<SmartRevealStore>(&defaults);
    std::unique_ptr<MenuBarSettingsSession> session;
    std::unique_ptr<SmartRevealSettingsView> view;

    // The items travel as an encoded document placed in defaults before the store is built, so
    // they come in by the store's own reading and not by a series of saves. The bindings capture
    // this, so a Page must stay at the address where it was constructed.
    explicit Page(const std::vector<MenuBarItemConfig>& items) {
        const auto document = encodeMenuBarItemsDocument(items);
        defaults.seed(std::string(MenuBarItemStore::documentKey), Defaults::Data(document->begin(), document->end()));
        store = std::make_shared<MenuBarItemStore>(defaults);
        // Only save reaches the store; setVisible is a stub, so visibility requests from the
        // session have no effect here. canUsePresetTarget answers true for a stored item that is
        // hidden, and false for a visible item or an id the store does not hold.
        MenuBarSettingsSession::Bindings bindings{
            .save = [this](const MenuBarItemConfig& i) { return store->save(i); },
            .setVisible = [](const std::string&, bool) {},
            .canUsePresetTarget =
                [this](const std::string& id) {
                    for (const auto& i : store->items())
                        if (i.id == id) return !i.visible;
                    return false;
                },
        };
        session = std::make_unique<MenuBarSettingsSession>(
            store, std::move(bindings), rules, std::make_shared<GeneralPreferences>(nullptr, login),
            std::make_shared<VexaUpdateService>(BundleInfo{}, updaters.factory(), poster), workspace);
    }

    // Builds a fresh view on each call, so anything the page should find when it opens, such as
    // rules or an attached window, has to be set up before. Events are processed once so that
    // layouts are in place when the caller looks at them.
    SmartRevealSettingsView& show(VexaTheme theme = VexaTheme::cobalt) {
        view = std::make_unique<SmartRevealSettingsView>(*session, theme);
        view->resize(744, 493);
        view->show();
        settle();
        return *view;
    }

    /// Runs what the event loop would before the person sees the page: layouts, shown rows.
    void settle() { QApplication::processEvents(); }
    // Waits for the layout to stop changing, which one settle() does not promise. At the default
    // scale of 2, a page of 744 by 493 gives an image of 1488 by 986 pixels.
    QImage screenshot() {
        settleLayout(*view);
        return render(*view);
    }
    /// Whether the part shows on the page (its row may be what is hidden).
    bool visible(const char* name) { return part(*view, name).isVisibleTo(view.get()); }
    // A part that does not exist throws from part(), which ends the test with the name in the
    // message. The default type is enough for size, enabled and visibility checks; a typed call
    // also fails if the part is of another class.
    template <typename T = QWidget>
    T& get(const char* name) {
        return part<T>(*view, name);
    }
    // Rows are found by the id of the rule, so an edited copy with the same id finds the same row.
    // Throws when the rule has no row; use listed() to ask whether there is one.
    QAbstractButton& row(const SmartRevealRule& r) {
        const std::string name = names::smartRevealRowPrefix + r.id.uuidString();
        return part<QAbstractButton>(*view, name.c_str());
    }
    bool listed(const SmartRevealRule& r) {
        const std::string name = names::smartRevealRowPrefix + r.id.uuidString();
        return view->findChild<QAbstractButton*>(QString::fromStdString(name)) != nullptr;
    }
    // The user picks an option of a picker, as from its menu.
    void choose(const char* picker, int index) {
        // setCurrentIndex alone does not emit activated, the signal Qt keeps for a choice by the
        // user, so it is emitted by hand. This also makes choosing the current index again count
        // as a pick.
        auto& combo = get<QComboBox>(picker);
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }
    void type(const QString& text) {
        auto& field = get<QLineEdit>(names::smartRevealThreshold);
        field.setFocus();
        // Selecting everything first makes the first key replace the old text. The keys arrive one
        // at a time, so the page also sees each partial text: typing "75" passes through "7".
        field.selectAll();
        QTest::keyClicks(&field, text);
    }
    // The dialogs are children of the view and are opened without blocking, so a test can click
    // the button that opens one and then look it up here. Don't use the reference after the dialog
    // has been answered and deferred deletes have been sent.
    QMessageBox& dialog(const char* name) {
        auto* box = view->findChild<QMessageBox*>(QString::fromUtf8(name));
        if (!box) throw std::runtime_error(std::string("no dialog ") + name);
        return *box;
    }
};

// Shared by the tests below: one hidden item, one visible item showing only memory pressure, and
// one visible item with two parts. Their visibility decides which target a new rule gets and
// whether the always-shown note appears.
const MenuBarItemConfig cpuHidden = item("mbi-cpu", {MetricPart::cpuTotal}, false);
const MenuBarItemConfig pressureShown = item("mbi-pressure", {MetricPart::memoryPressure}, true);
const MenuBarItemConfig combined = item("mbi-combined", {MetricPart::cpuTotal, MetricPart::memoryUsed}, true);

}  // namespace

TEST(SmartRevealSettingsView, NewRuleTargetsTheFirstOfFourSearches) {
    const auto a = item("mbi-a", {MetricPart::memoryPressure}, true);
    const auto b = item("mbi-b", {MetricPart::cpuTotal}, false);
    const auto c = item("mbi-c", {MetricPart::memoryPressure}, false);
    const auto visibleCPU = item("mbi-d", {MetricPart::cpuTotal}, true);
    const auto pressureAndCPU = item("mbi-e", {MetricPart::memoryPressure, MetricPart::cpuTotal}, false);
    struct Case {
        std::vector<MenuBarItemConfig> items;
        std::optional<std::string> target;
    };
    // The searches run over the whole list one after another, so an earlier search beats an
    // earlier position. In the fifth case mbi-e is hidden and comes first, yet mbi-a wins: it
    // matches the second search, pressure only, before the third looks for just a hidden item.
    for (const Case& c_ : {
             Case{{a, b, c}, "mbi-c"},               // hidden, memory pressure only
             Case{{a, b}, "mbi-a"},                  // memory pressure only, visible
             Case{{visibleCPU, b}, "mbi-b"},         // hidden
             Case{{visibleCPU, combined}, "mbi-d"},  // the first item
             Case{{pressureAndCPU, a}, "mbi-a"},     // two parts are not "only"
             Case{{}, std::nullopt},
         }) {
        // Only the id is compared, and an empty optional stands for no item at all, as in the last
        // case.
        const auto found = newRuleTarget(c_.items);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c_.target)
            << ::testing::PrintToString(ids(c_.items));
    }

    const SmartRevealRule fresh = newRuleFor("mbi-c");
    EXPECT_EQ(fresh.targetID, "mbi-c");
    EXPECT_EQ(fresh.trigger, SmartRevealTrigger::memoryPressure);
    EXPECT_EQ(fresh.threshold, 1);
    EXPECT_EQ(fresh.hold, 0);
    EXPECT_EQ(fresh.recovery, 30);
    EXPECT_TRUE(fresh.enabled);
    EXPECT_FALSE(fresh.notify);
    EXPECT_FALSE(fresh.presetSlot);
    // Two rules for the same target still get different ids, so they can be stored and listed side
    // by side.
    EXPECT_NE(newRuleFor("mbi-c").id, fresh.id);
}

TEST(SmartRevealSettingsView, ChoosingAConditionWritesItsDefaultThresholdAndNoHold) {
    // Each value here differs from the defaults, so a field that is reset can be told from one
    // that is kept. Recovery, notify, the preset slot and the id must survive; threshold and hold
    // must not.
    SmartRevealRule start =
        rule("mbi-x", SmartRevealTrigger::cpuLoad, 55, SmartRevealPresetSlot{SmartRevealPreset::development, 0});
    start.hold = 120;
    start.recovery = 600;
    start.notify = true;
    struct Case {
        SmartRevealTrigger trigger;
        double threshold;
    };
    for (const Case& c : {Case{SmartRevealTrigger::memoryPressure, 1}, Case{SmartRevealTrigger::cpuLoad, 80},
                          Case{SmartRevealTrigger::networkRate, 10}, Case{SmartRevealTrigger::diskFree, 20},
                          Case{SmartRevealTrigger::batteryLevel, 20}, Case{SmartRevealTrigger::onBattery, 1}}) {
        // Copying start and changing three fields compares the whole rule at once. In the CPU case
        // the trigger is already the chosen one, and the threshold still goes from 55 to 80.
        SmartRevealRule expected = start;
        expected.trigger = c.trigger;
        expected.threshold = c.threshold;
        expected.hold = 0;
        EXPECT_EQ(chooseCondition(start, c.trigger), expected) << toRaw(c.trigger);
        EXPECT_TRUE(chooseCondition(start, c.trigger).isValid()) << toRaw(c.trigger);
    }
}

TEST(SmartRevealSettingsView, LabelsOfDurationsAndThresholds) {
    EXPECT_EQ(durationLabel(0), "Immediately");
    EXPECT_EQ(durationLabel(5), "5 s");
    // Durations are not turned into minutes, so 600 stays in seconds. Only 0 has a word of its
    // own.
    EXPECT_EQ(durationLabel(600), "600 s");
    EXPECT_EQ(durationLabel(45), "45 s");

    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::cpuLoad), "Above (%)");
    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::networkRate), "Above (MB/s)");
    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::diskFree), "Below (GB)");
    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::batteryLevel), "Below (%)");
    // These two conditions have no number to type: pressure is picked as a level and On Battery
    // has no setting, so there is no label for a field.
    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::memoryPressure), std::nullopt);
    EXPECT_EQ(thresholdLabel(SmartRevealTrigger::onBattery), std::nullopt);

    using Rows = std::array<RulePreviewRow, 2>;
    // The argument is whether the item is visible by itself. It changes only the Normal row,
    // because once the condition is met the item is shown either way.
    EXPECT_EQ(rulePreviewRows(false), (Rows{RulePreviewRow{"Normal \u00b7 Item hidden", false},
                                            RulePreviewRow{"Condition met \u00b7 Item visible", true}}));
    EXPECT_EQ(rulePreviewRows(true), (Rows{RulePreviewRow{"Normal \u00b7 Item visible", true},
                                           RulePreviewRow{"Condition met \u00b7 Item visible", true}}));
}

TEST(SmartRevealSettingsView, ThresholdsReadAsWholeFiniteNumbersOfTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale is held by reference, so the two locales above must outlive the cases.
    struct Case {
        const QLocale& locale;
        const char* text;
        std::optional<double> value;
    };
    // The whole text must be one finite number; spaces around it are allowed. In English the comma
    // groups thousands, so "10,000" is 10000 while "0,1" is refused, having one digit after the
    // comma where a group has three. In German the two signs swap roles, which is why "0,1" reads
    // as 0.1 and "1.5" is refused.
    for (const Case& c : {
             Case{english, "0.1", 0.1},
             Case{english, "1.5", 1.5},
             Case{english, "10,000", 10000},
             Case{english, " 80 ", 80},
             Case{english, "0,1", std::nullopt},
             Case{english, "12abc", std::nullopt},
             Case{english, "", std::nullopt},
             Case{english, "abc", std::nullopt},
             Case{english, "inf", std::nullopt},
             Case{english, "nan", std::nullopt},
             Case{english, "1e999", std::nullopt},
             Case{german, "0,1", 0.1},
             Case{german, "1.5", std::nullopt},
             Case{german, "", std::nullopt},
             Case{german, "abc", std::nullopt},
             Case{german, "inf", std::nullopt},
         }) {
        EXPECT_EQ(parseThreshold(QString::fromUtf8(c.text), c.locale), c.value)
            << c.text << " in " << c.locale.name().toStdString();
    }
    EXPECT_EQ(thresholdText(0.1, english), "0.1");
    EXPECT_EQ(thresholdText(0.1, german), "0,1");
    EXPECT_EQ(thresholdText(80, english), "80");
    // What thresholdText writes must be readable by parseThreshold in the same locale, or a value
    // put in the field by the page would be refused when read back.
    EXPECT_EQ(parseThreshold(thresholdText(10000, german), german), 10000);
}

TEST(SmartRevealSettingsView, SaveNeedsATargetAndAValidRuleAndNewlyOnNotificationsAsk) {
    EXPECT_TRUE(saveEnabled(true, true));
    EXPECT_FALSE(saveEnabled(false, true));
    EXPECT_FALSE(saveEnabled(true, false));
    EXPECT_FALSE(saveEnabled(false, false));

    // The first argument is whether the stored rule notified before, the second whether the saved
    // one does. Only the step from off to on asks.
    EXPECT_TRUE(asksPermission(false, true));    // a new rule that notifies, or one newly switched on
    EXPECT_FALSE(asksPermission(false, false));  // unchanged, off
    EXPECT_FALSE(asksPermission(true, true));    // already on
    EXPECT_FALSE(asksPermission(true, false));   // switched off
}

TEST(SmartRevealSettingsView, ShownWithoutADraftItEditsTheFirstStoredRule) {
    // With items but no rules there is no draft, so the placeholder takes the place of the editor
    // and the preview stays hidden too.
    Page empty({cpuHidden});
    auto& page = empty.show();
    EXPECT_FALSE(page.draft());
    EXPECT_TRUE(shown(page, names::smartRevealPlaceholder));
    EXPECT_FALSE(shown(page, names::smartRevealEditor));
    EXPECT_EQ(labelText(page, names::smartRevealPlaceholderTitle), "No Smart Reveal Rules");
    EXPECT_FALSE(shown(page, names::smartRevealPreview));

    Page stored({cpuHidden, pressureShown});
    const auto first = rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 90);
    const auto second = rule("mbi-pressure", SmartRevealTrigger::memoryPressure, 2);
    // Saved before show(), so the page opens on the first of the two in store order.
    stored.rules->save({first, second});
    auto& view = stored.show();
    EXPECT_EQ(view.draft(), first);
    EXPECT_TRUE(stored.row(first).isChecked());
    EXPECT_FALSE(stored.row(second).isChecked());
    EXPECT_EQ(labelText(view, names::smartRevealHeader), "CPU Usage");
    EXPECT_EQ(stored.get<QLineEdit>(names::smartRevealThreshold).text(), "90");
    EXPECT_FALSE(shown(view, names::smartRevealAlwaysShown));
    // A hidden target: the item shows only when the condition is met.
    EXPECT_TRUE(shown(view, names::smartRevealPreview));
    EXPECT_EQ(labelText(view, names::smartRevealPreviewNormal), "Normal \u00b7 Item hidden");

    // Rules changed elsewhere reach the list, never the draft.
    auto changed = first;
    changed.threshold = 50;
    // Saving one rule replaces the one with the same id and leaves the others in place: the second
    // rule still has its row further down.
    stored.rules->save({changed});
    EXPECT_EQ(view.draft(), first);
    stored.rules->remove(first.id);
    EXPECT_FALSE(stored.listed(first));
    // The draft is a copy, so it stays open for editing even after its rule has left the store and
    // the list.
    EXPECT_EQ(view.draft(), first);

    // Another row replaces the draft; the always-shown note follows the visible target.
    click(stored.row(second));
    EXPECT_EQ(view.draft(), second);
    EXPECT_TRUE(stored.row(second).isChecked());
    EXPECT_TRUE(shown(view, names::smartRevealAlwaysShown));
    // A pressure rule swaps the number field for a picker of levels, where the stored threshold 2
    // reads "Critical" and 1 reads "Warning or higher".
    EXPECT_TRUE(stored.visible(names::smartRevealPressure));
    EXPECT_FALSE(stored.visible(names::smartRevealThreshold));
    EXPECT_EQ(stored.get<QComboBox>(names::smartRevealPressure).currentText(), "Critical");
    EXPECT_EQ(labelText(view, names::smartRevealPreviewNormal), "Normal \u00b7 Item visible");
}

TEST(SmartRevealSettingsView, TheListScrollsFromFourRules) {
    Page page({cpuHidden});
    // The three rules share target and trigger, but each has its own id and so its own row.
    page.rules->save({rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 80),
                      rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 81),
                      rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 82)});
    auto& view = page.show();
    auto& scroll = page.get<QScrollArea>(names::smartRevealRuleScroll);
    EXPECT_EQ(scroll.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Up to three rows the scroll area is just as high as its content, so a scroll bar would have
    // nothing to do.
    EXPECT_EQ(scroll.height(), page.get(names::smartRevealRuleList).sizeHint().height());
    EXPECT_LT(scroll.height(), 174);

    page.rules->save({rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 83)});
    // No event loop runs inside a test, so deletions queued with deleteLater wait until they are
    // sent by hand. From the fourth rule on, the height stays at 174 and the rows scroll.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scroll.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scroll.height(), 174);
    EXPECT_EQ(page.get(names::smartRevealSidebar).width(), 292);
    (void)view;
}

TEST(SmartRevealSettingsView, ANewRuleIsListedOnlyOnceSaved) {
    Page page({combined, cpuHidden});
    auto& view = page.show();
    auto& newRule = page.get<QAbstractButton>(names::smartRevealNewRule);
    EXPECT_FALSE(page.visible(names::smartRevealRuleScroll));
    EXPECT_TRUE(newRule.isEnabled());
    click(newRule);
    ASSERT_TRUE(view.draft());
    const SmartRevealRule fresh = *view.draft();
    // The first item is visible and has two parts, so neither pressure search matches and the
    // third search picks the hidden CPU item behind it.
    EXPECT_EQ(fresh.targetID, "mbi-cpu");
    EXPECT_FALSE(page.listed(fresh));
    EXPECT_FALSE(shown(view, names::smartRevealRemove));
    // A new rule is valid from the start, with a target and pressure threshold 1, so it can be
    // saved without touching a control. There is nothing to remove until then.
    EXPECT_TRUE(page.get(names::smartRevealSave).isEnabled());

    click(page.get<QPushButton>(names::smartRevealSave));
    // Saving writes the draft unchanged, with the id it had before, which is why the same value
    // finds the row.
    EXPECT_EQ(page.rules->rules(), std::vector{fresh});
    EXPECT_TRUE(page.listed(fresh));
    EXPECT_TRUE(page.row(fresh).isChecked());
    EXPECT_TRUE(shown(view, names::smartRevealRemove));
    EXPECT_EQ(view.draft(), fresh);

    // Without items there is nothing to target; presets make their own items.
    Page none({});
    none.show();
    EXPECT_FALSE(none.get(names::smartRevealNewRule).isEnabled());
    EXPECT_TRUE(none.get(names::smartRevealPresets).isEnabled());
}

TEST(SmartRevealSettingsView, ConditionsRewriteThresholdAndHold) {
    Page page({cpuHidden});
    // Neither 95 nor 60 is a default, so the reset to 20 and to no hold shows in both controls
    // after the condition changes.
    auto first = rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 95);
    first.hold = 60;
    page.rules->save({first});
    auto& view = page.show();
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealHold).currentText(), "60 s");

    page.choose(names::smartRevealCondition, 3);  // Free Disk Space
    EXPECT_EQ(view.draft()->trigger, SmartRevealTrigger::diskFree);
    EXPECT_EQ(view.draft()->threshold, 20);
    EXPECT_EQ(page.get<QLineEdit>(names::smartRevealThreshold).text(), "20");
    EXPECT_EQ(labelText(view, names::smartRevealThresholdLabel), "Below (GB)");
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealHold).currentText(), "Immediately");
    EXPECT_EQ(labelText(view, names::smartRevealHeader), "Free Disk Space");

    // The option already chosen resets as well.
    page.type("35");
    page.choose(names::smartRevealHold, 2);
    EXPECT_EQ(view.draft()->threshold, 35);
    // Index 3 is already current, so a page listening for index changes would miss this pick. The
    // pick itself has to put the threshold back from 35 to 20 and clear the hold.
    page.choose(names::smartRevealCondition, 3);
    EXPECT_EQ(view.draft()->threshold, 20);
    EXPECT_EQ(view.draft()->hold, 0);

    page.choose(names::smartRevealCondition, 5);  // On Battery: no threshold control at all
    EXPECT_EQ(view.draft()->threshold, 1);
    EXPECT_FALSE(page.visible(names::smartRevealThreshold));
    EXPECT_FALSE(page.visible(names::smartRevealPressure));

    page.choose(names::smartRevealCondition, 0);
    EXPECT_TRUE(page.visible(names::smartRevealPressure));
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealPressure).currentText(), "Warning or higher");

    // Nothing was stored by all this.
    EXPECT_EQ(page.rules->rules(), std::vector{first});
}

TEST(SmartRevealSettingsView, OutOfRangeThresholdsReachTheDraftAndKeepSaveDisabled) {
    Page page({cpuHidden});
    page.rules->save({rule("mbi-cpu", SmartRevealTrigger::networkRate, 10)});
    auto& view = page.show();
    auto& save = page.get<QPushButton>(names::smartRevealSave);

    page.type("0.05");
    // The draft takes any number that can be read, even one the rule does not allow; validity only
    // decides whether Save is enabled. For the network rate 0.1 is accepted and 0.05 is not.
    EXPECT_EQ(view.draft()->threshold, 0.05);
    EXPECT_FALSE(save.isEnabled());
    page.type("0.1");
    EXPECT_EQ(view.draft()->threshold, 0.1);
    EXPECT_TRUE(save.isEnabled());
    // Text that is no number leaves the draft alone.
    page.type("fast");
    EXPECT_EQ(view.draft()->threshold, 0.1);
    EXPECT_EQ(page.get<QLineEdit>(names::smartRevealThreshold).text(), "fast");
    // Emitted directly, since the focus does not move here. When editing ends the field goes back
    // to the number in the draft, so "fast" gives way to the last value that could be read, 0.1.
    emit page.get<QLineEdit>(names::smartRevealThreshold).editingFinished();
    EXPECT_EQ(page.get<QLineEdit>(names::smartRevealThreshold).text(), "0.1");
}

TEST(SmartRevealSettingsView, TheFieldIsNotRewrittenUnderTheTyping) {
    Page page({cpuHidden, combined});
    page.rules->save({rule("mbi-cpu", SmartRevealTrigger::diskFree, 50)});
    auto& view = page.show();
    view.activateWindow();
    // A field has focus only inside the active window, and focus is what marks the text as being
    // typed. The ASSERT below stops the test if that did not work, as the later checks would prove
    // nothing.
    QApplication::setActiveWindow(&view);
    auto& field = page.get<QLineEdit>(names::smartRevealThreshold);
    page.type("0.");
    ASSERT_TRUE(field.hasFocus());
    EXPECT_EQ(view.draft()->threshold, 0);
    // Changes elsewhere while typing: the text stays the person's.
    page.rules->save({rule("mbi-combined", SmartRevealTrigger::cpuLoad, 70)});
    page.store->save(item("mbi-new", {MetricPart::diskFree}, false));
    // "0." reads as 0. Had the two saves made the page write the draft back, the field would hold
    // "0", and the next key would give "05", which is 5 and not 0.5.
    EXPECT_EQ(field.text(), "0.");
    QTest::keyClicks(&field, "5");
    EXPECT_EQ(view.draft()->threshold, 0.5);
}

TEST(SmartRevealSettingsView, TheFieldReadsAndWritesTheCurrentLocale) {
    // A default-constructed QLocale is a copy of the current default, so this keeps the old one to
    // put back at the end. Other tests in the process compare texts such as "0.1" and depend on
    // it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        // The page lives in its own block, so it is created and destroyed while the German locale
        // is the default.
        Page page({cpuHidden});
        page.rules->save({rule("mbi-cpu", SmartRevealTrigger::networkRate, 2.5)});
        auto& view = page.show();
        EXPECT_EQ(page.get<QLineEdit>(names::smartRevealThreshold).text(), "2,5");
        page.type("0,1");
        EXPECT_EQ(view.draft()->threshold, 0.1);
        page.type("1.5");  // only the "1" before the point reads as a number here
        EXPECT_EQ(view.draft()->threshold, 1);
    }
    QLocale::setDefault(before);
}

TEST(SmartRevealSettingsView, OddHoldsAndMissingTargetsShowNoChoiceAndAreKept) {
    auto notifier = std::make_shared<FakeUserNotifier>();
    // Saving a rule whose notifications were just turned on asks the current notifier for
    // permission, so a fake is installed first. It is global, hence the reset to null at the end.
    UserNotifier::setCurrent(notifier);
    Page page({cpuHidden, combined});
    auto odd = rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 80);
    odd.hold = 45;
    odd.recovery = 45;
    auto orphan = rule("mbi-gone", SmartRevealTrigger::cpuLoad, 80);
    page.rules->save({odd, orphan});
    auto& view = page.show();
    // 45 seconds is not among the options, so both pickers show no choice instead of the nearest
    // one, and the draft keeps 45.
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealHold).currentIndex(), -1);
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealRecovery).currentIndex(), -1);
    // Only the person's pick writes; a pick made by code does not.
    page.get<QComboBox>(names::smartRevealHold).setCurrentIndex(2);
    EXPECT_EQ(view.draft()->hold, 45);

    page.get<QCheckBox>(names::smartRevealNotify).click();
    EXPECT_EQ(view.draft()->hold, 45);
    click(page.get<QPushButton>(names::smartRevealSave));
    auto saved = odd;
    saved.notify = true;
    EXPECT_EQ(page.rules->rules().front(), saved);
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealHold).currentIndex(), -1);

    // A rule whose item is gone: no "Show" line, no choice, no preview, no save until a pick.
    EXPECT_EQ(page.row(orphan).findChild<QLabel*>(names::smartRevealRowTarget), nullptr);
    EXPECT_NE(page.row(odd).findChild<QLabel*>(names::smartRevealRowTarget), nullptr);
    click(page.row(orphan));
    EXPECT_EQ(page.get<QComboBox>(names::smartRevealTarget).currentIndex(), -1);
    EXPECT_FALSE(page.get(names::smartRevealSave).isEnabled());
    EXPECT_FALSE(shown(view, names::smartRevealPreview));
    // The options follow the order of the items, so index 1 is the combined item. With a target
    // that exists, Save and the preview come back.
    page.choose(names::smartRevealTarget, 1);
    EXPECT_EQ(view.draft()->targetID, "mbi-combined");
    EXPECT_TRUE(page.get(names::smartRevealSave).isEnabled());
    EXPECT_TRUE(shown(view, names::smartRevealPreview));
    UserNotifier::setCurrent(nullptr);
}

TEST(SmartRevealSettingsView, RowsShowTriggerPresetAndTheItemByName) {
    // The name looks like markup on purpose: a label that guessed its format would draw bold text
    // and drop the tags.
    Page page({combined, item("mbi-named", {MetricPart::diskFree}, false, "Disk <b>space</b>")});
    const auto fromPreset = rule("mbi-combined", SmartRevealTrigger::cpuLoad, 80,
                                 SmartRevealPresetSlot{SmartRevealPreset::videoEditing, 1});
    const auto byHand = rule("mbi-named", SmartRevealTrigger::diskFree, 20);
    page.rules->save({fromPreset, byHand});
    page.show();
    EXPECT_EQ(labelText(page.row(fromPreset), names::smartRevealRowTrigger), "CPU Usage");
    EXPECT_EQ(labelText(page.row(fromPreset), names::smartRevealRowPreset), "Video Editing");
    EXPECT_EQ(labelText(page.row(fromPreset), names::smartRevealRowTarget), "Show CPU + Memory");
    // A rule made by hand has no preset label at all, not an empty one.
    EXPECT_EQ(page.row(byHand).findChild<QLabel*>(names::smartRevealRowPreset), nullptr);
    auto& named = part<QLabel>(page.row(byHand), names::smartRevealRowTarget);
    EXPECT_EQ(named.text().toStdString(), "Show Disk <b>space</b>");
    EXPECT_EQ(named.textFormat(), Qt::PlainText);
}

TEST(SmartRevealSettingsView, ChoosingAPresetEditsItsFirstRule) {
    Page page({combined});
    auto& view = page.show();
    EXPECT_FALSE(view.draft());
    click(page.get<QAbstractButton>(names::smartRevealPresets));
    auto& box = page.dialog(names::smartRevealPresetDialog);
    EXPECT_EQ(box.parent(), &view);
    EXPECT_EQ(box.windowModality(), Qt::WindowModal);
    EXPECT_EQ(box.text(), "Add preset rules?");
    // Each preset has a button in the dialog, named by the prefix and the name of the preset.
    const std::string battery = std::string(names::smartRevealPresetPrefix) + "batteryLife";
    part<QAbstractButton>(box, battery.c_str()).click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // ASSERT and not EXPECT, because front() on an empty list is undefined.
    ASSERT_EQ(page.rules->rules().size(), 1u);
    const SmartRevealRule made = page.rules->rules().front();
    // Slot 0 is the first rule of the preset. The page goes straight to editing it, although there
    // was no draft before.
    EXPECT_EQ(made.presetSlot, (SmartRevealPresetSlot{SmartRevealPreset::batteryLife, 0}));
    EXPECT_EQ(view.draft(), made);
    EXPECT_TRUE(page.row(made).isChecked());
    EXPECT_EQ(labelText(view, names::smartRevealHeader), "Battery Level");
    EXPECT_EQ(labelText(page.row(made), names::smartRevealRowPreset), "Battery Life");
    // Its new item is hidden: the preview shows it only when the condition is met.
    EXPECT_EQ(page.store->items().size(), 2u);
    EXPECT_EQ(labelText(view, names::smartRevealPreviewNormal), "Normal \u00b7 Item hidden");
    // Holds only because the deferred deletes were sent above; until then an answered dialog could
    // still be found among the children of the view.
    EXPECT_EQ(view.findChild<QMessageBox*>(), nullptr);

    // Dismissed, the dialog changes nothing.
    click(page.get<QAbstractButton>(names::smartRevealPresets));
    page.dialog(names::smartRevealPresetDialog).button(QMessageBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.rules->rules().size(), 1u);
    EXPECT_EQ(view.draft(), made);
}

TEST(SmartRevealSettingsView, RemovingTheOnlyRuleShowsThePlaceholder) {
    Page page({cpuHidden});
    const auto only = rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 80);
    page.rules->save({only});
    auto& view = page.show();
    click(page.get<QPushButton>(names::smartRevealRemove));
    auto& box = page.dialog(names::smartRevealRemoveDialog);
    EXPECT_EQ(box.windowModality(), Qt::WindowModal);
    EXPECT_EQ(box.text(), "Remove this rule?");
    // Cancel keeps it.
    box.button(QMessageBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.rules->rules().size(), 1u);

    click(page.get<QPushButton>(names::smartRevealRemove));
    // The confirming button is found by its object name, so the test does not depend on its label.
    // Cancel, above, is a standard button and can be asked for by role.
    part<QAbstractButton>(page.dialog(names::smartRevealRemoveDialog), names::smartRevealConfirmRemove).click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.rules->rules().empty());
    // Unlike a removal made elsewhere, a removal on the page itself also clears the draft; with no
    // rule left to edit, the placeholder returns.
    EXPECT_FALSE(view.draft());
    EXPECT_TRUE(shown(view, names::smartRevealPlaceholder));
    EXPECT_FALSE(page.listed(only));
}

TEST(SmartRevealSettingsView, AnOpenQuestionGoesAwayWithThePage) {
    Page page({cpuHidden});
    page.rules->save({rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 80)});
    page.show();
    click(page.get<QPushButton>(names::smartRevealRemove));
    // QPointer turns null when the box is destroyed, where a plain pointer would dangle after the
    // view is gone.
    QPointer<QMessageBox> box = &page.dialog(names::smartRevealRemoveDialog);
    page.view.reset();  // the window shows another page meanwhile
    EXPECT_TRUE(box.isNull());
    // Closing the page counts as no answer, so the rule stays.
    EXPECT_EQ(page.rules->rules().size(), 1u);
}

TEST(SmartRevealSettingsView, SavingAsksForPermissionWhenNotificationsNewlyTurnOn) {
    auto notifier = std::make_shared<FakeUserNotifier>();
    UserNotifier::setCurrent(notifier);
    Page page({cpuHidden});
    auto& view = page.show();
    // The controls of the editor exist before there is a draft, merely hidden, so references taken
    // here can be used through all the steps.
    auto& notify = page.get<QCheckBox>(names::smartRevealNotify);
    auto& save = page.get<QPushButton>(names::smartRevealSave);

    click(page.get<QAbstractButton>(names::smartRevealNewRule));
    notify.click();
    click(save);  // new, with notifications
    EXPECT_EQ(notifier->authorizations.size(), 1u);
    EXPECT_TRUE(notifier->authorizations.front().options.alert);
    click(save);  // unchanged
    EXPECT_EQ(notifier->authorizations.size(), 1u);
    notify.click();
    click(save);  // off
    notify.click();
    click(save);  // newly on
    EXPECT_EQ(notifier->authorizations.size(), 2u);
    // Changes something other than the notifications, so a real save happens with them on before
    // and after: from on to on, the count stays at 2.
    page.choose(names::smartRevealHold, 1);
    click(save);  // already on
    EXPECT_EQ(notifier->authorizations.size(), 2u);
    EXPECT_TRUE(page.rules->rules().front().notify);
    (void)view;
    UserNotifier::setCurrent(nullptr);
}

TEST(SmartRevealSettingsView, ReturnSavesOnlyWhileSaveIsEnabled) {
    Page page({cpuHidden});
    auto& view = page.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    click(page.get<QAbstractButton>(names::smartRevealNewRule));
    page.choose(names::smartRevealCondition, 1);
    // The number is read but out of range, so Save is disabled and Return must store nothing.
    // Typing 75 over it makes the rule valid, and the same key then saves it once.
    page.type("150");
    QTest::keyClick(&page.get<QLineEdit>(names::smartRevealThreshold), Qt::Key_Return);
    EXPECT_TRUE(page.rules->rules().empty());
    page.type("75");
    QTest::keyClick(&page.get<QLineEdit>(names::smartRevealThreshold), Qt::Key_Return);
    ASSERT_EQ(page.rules->rules().size(), 1u);
    EXPECT_EQ(page.rules->rules().front().threshold, 75);
}

TEST(SmartRevealSettingsView, TheFerrowNoteFollowsTheSession) {
    Page page({cpuHidden});
    page.workspace.installed[std::string(MenuBarSettingsSession::ferrowIdentifier)] = "/usr/share/applications/ferrow";
    auto& view = page.show();
    EXPECT_FALSE(shown(view, names::smartRevealFerrowNote));
    // The application is registered before the page opens, yet the note stays hidden. Attaching a
    // window that is visible is what makes the session find it, and the open page then updates
    // without being rebuilt.
    auto window = std::make_shared<FakeSettingsWindow>();
    window->visible = true;
    page.session->attachWindow(window);
    ASSERT_TRUE(page.session->ferrowAvailable());
    EXPECT_TRUE(shown(view, names::smartRevealFerrowNote));
    EXPECT_EQ(labelText(view, names::smartRevealFerrowNote),
              "Ferrow chooses where the item appears when it manages visibility.");
}

TEST(SmartRevealSettingsView, Screenshots) {
    // Carries a CPU reading only, 93 %, for the picture with live values. The pictures are not
    // compared with anything; the test checks that each one could be saved, under a name that ends
    // in the theme.
    MetricsFrame frame;
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = 0.93;
    for (auto theme : allVexaThemes) {
        const std::string suffix = "-" + std::string(toRaw(theme)) + ".png";
        {
            Page page({cpuHidden});
            page.show(theme);
            EXPECT_TRUE(saveScreenshot(page.screenshot(), "smartreveal-placeholder" + suffix));
        }
        {
            // A preset rule on the hidden item the preset made, with a live reading.
            Page page({combined});
            // Added before show(), so the page opens with the preset's rule as its draft.
            page.session->addPreset(SmartRevealPreset::minimalMenuBar);
            auto window = std::make_shared<FakeSettingsWindow>();
            window->visible = true;
            page.session->attachWindow(window);
            // The session is put on this page with a visible window attached before the reading is
            // passed in, and the view already exists by then, so it can take up the update before
            // the picture is made.
            page.session->setPage(MenuBarSettingsSession::Page::smartReveal);
            page.show(theme);
            page.session->update(frame);
            EXPECT_TRUE(saveScreenshot(page.screenshot(), "smartreveal-preset-hidden" + suffix));
        }
        {
            Page page({pressureShown, cpuHidden});
            page.workspace.installed[std::string(MenuBarSettingsSession::ferrowIdentifier)] = "/opt/ferrow";
            // The target is visible by itself, so this picture has the always-shown note together
            // with the one about Ferrow.
            page.rules->save({rule("mbi-pressure", SmartRevealTrigger::memoryPressure, 1)});
            auto window = std::make_shared<FakeSettingsWindow>();
            window->visible = true;
            page.session->attachWindow(window);
            page.show(theme);
            EXPECT_TRUE(saveScreenshot(page.screenshot(), "smartreveal-ferrow" + suffix));
        }
        {
            Page page({pressureShown, cpuHidden, combined});
            // Five rules are past the limit of three, so the list is drawn at its fixed height
            // with the scroll bar. Rules with and without a preset are mixed to show both kinds of
            // row.
            page.rules->save({
                rule("mbi-pressure", SmartRevealTrigger::memoryPressure, 2),
                rule("mbi-cpu", SmartRevealTrigger::cpuLoad, 80,
                     SmartRevealPresetSlot{SmartRevealPreset::development, 0}),
                rule("mbi-combined", SmartRevealTrigger::networkRate, 25),
                rule("mbi-cpu", SmartRevealTrigger::diskFree, 50,
                     SmartRevealPresetSlot{SmartRevealPreset::videoEditing, 1}),
                rule("mbi-combined", SmartRevealTrigger::onBattery, 1),
            });
            page.show(theme);
            EXPECT_TRUE(saveScreenshot(page.screenshot(), "smartreveal-five-rules" + suffix));
        }
    }
}
