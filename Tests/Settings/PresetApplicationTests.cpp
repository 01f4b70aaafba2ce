/*
 * Applies presets through a settings session and checks what lands in the item store and the rule
 * store. Each entry of a preset needs a hidden menu bar item and a rule that targets it, so
 * addPreset first finds or makes the item and then stores the rule. selectPreset builds on that
 * and also switches rules on and off between presets. start() comes first in each test, since it
 * sets up the session and stores used afterwards. ruleSaves counts writes to the rule store, so a
 * test that makes its own saves sets it back to 0 before counting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Tests/Support/SettingsSessionHarness.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

namespace vexa::testing {
namespace {

// Builds a rule of the user's own: presetSlot stays nullopt, which sets it apart from preset rules
// when one preset is selected over another. Each call draws a random id, so two rules for the same
// target remain two rules.
SmartRevealRule userRule(const std::string& target, bool enabled) {
    return SmartRevealRule{.id = UUID::random(),
                           .targetID = target,
                           .trigger = SmartRevealTrigger::cpuLoad,
                           .threshold = 50,
                           .hold = 5,
                           .recovery = 5,
                           .enabled = enabled,
                           .notify = true,
                           .presetSlot = std::nullopt};
}

class PresetTest : public SessionTest {
protected:
    // Finds a stored rule by its slot, the pair of preset and zero-based entry index. A rule
    // without a slot never equals one, so the user's rules are passed over. The result is nullptr
    // when the entry has no rule, and it points into the rule list, so look it up again after a
    // save instead of keeping it.
    const SmartRevealRule* ruleFor(SmartRevealPreset preset, std::int64_t index) const {
        const SmartRevealPresetSlot slot{.preset = preset, .index = index};
        for (const auto& r : rules->rules()) {
            if (r.presetSlot == slot) return &r;
        }
        return nullptr;
    }
};

TEST_F(PresetTest, OnAnEmptyStoreEachEntryGetsANewHiddenItemAndAnEnabledRuleSavedTogether) {
    start({});
    const auto result = session->addPreset(SmartRevealPreset::development);

    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(ruleSaves, 1) << "one save for all new rules";
    EXPECT_EQ(rules->rules(), result);
    // Fatal on a wrong count, because the loop below indexes the items by the position of the
    // rules.
    ASSERT_EQ(store->items().size(), 2u);

    // Templates, returned rules and stored items are compared under the same index, which also
    // pins the order: entry 0 makes item 0 and rule 0.
    const auto templates = entries(SmartRevealPreset::development);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto& rule = result[i];
        const auto& item = store->items()[i];
        EXPECT_TRUE(MenuBarItemConfig::isItemID(item.id));
        EXPECT_EQ(item.name, "");
        EXPECT_EQ(item.metrics, std::vector<MetricPart>{templates[i].part});
        EXPECT_EQ(item.display, MenuBarDisplay::text);
        EXPECT_EQ(item.layout, MenuBarLayout::inline_);
        // Hidden in both places: in the stored configuration and in the status bar, where the item
        // is found by its autosave name.
        EXPECT_FALSE(item.visible);
        EXPECT_FALSE(bar.item(StatusItemController::autosaveName(item.id))->isVisible());

        EXPECT_EQ(rule.targetID, item.id);
        EXPECT_EQ(rule.trigger, templates[i].trigger);
        EXPECT_EQ(rule.threshold, templates[i].threshold);
        EXPECT_EQ(rule.hold, templates[i].hold);
        EXPECT_EQ(rule.recovery, templates[i].recovery);
        EXPECT_TRUE(rule.enabled);
        EXPECT_FALSE(rule.notify);
        EXPECT_EQ(rule.presetSlot, (SmartRevealPresetSlot{SmartRevealPreset::development, std::int64_t(i)}));
        EXPECT_TRUE(rule.isValid());
    }
    EXPECT_NE(result[0].id, result[1].id);
}

TEST_F(PresetTest, AddingThePresetAgainReturnsItsRulesAsTheyAreNow) {
    start({});
    auto first = session->addPreset(SmartRevealPreset::development);
    auto edited = first[0];
    edited.enabled = false;
    edited.threshold = 95;
    edited.notify = true;
    // Saving a copy with the same id replaces that rule and leaves the other one, so the store
    // still holds two. The counter is cleared afterwards to keep this write out of the check
    // below.
    rules->save({edited});
    ruleSaves = 0;
    const auto items = store->items();

    const auto second = session->addPreset(SmartRevealPreset::development);
    // The stored rule wins over its template: entry 0 comes back disabled with threshold 95, and
    // entry 1 as it was first made.
    EXPECT_EQ(second, (std::vector<SmartRevealRule>{edited, first[1]}));
    EXPECT_EQ(store->items(), items);
    EXPECT_EQ(rules->rules().size(), 2u);
    EXPECT_EQ(ruleSaves, 0) << "nothing new, nothing written";
}

TEST_F(PresetTest, OnlyAHiddenOnePartItemOfTheUserIsReused) {
    struct Case {
        const char* what;
        MenuBarItemConfig candidate;
        bool siblingOwnsIt;
        bool reused;
    };
    // The preset used here has one entry, for cpuTotal. Only the first candidate meets all the
    // conditions; each other row breaks exactly one of them.
    const Case cases[] = {
        {"hidden, one part", sessionItem("mbi-cpu", {MetricPart::cpuTotal}, false), false, true},
        {"visible", sessionItem("mbi-cpu", {MetricPart::cpuTotal}, true), false, false},
        {"hidden, two parts", sessionItem("mbi-cpu", {MetricPart::cpuTotal, MetricPart::memoryUsed}, false), false,
         false},
        {"hidden, another part", sessionItem("mbi-cpu", {MetricPart::memoryPressure}, false), false, false},
        {"hidden, owned by the sibling manager", sessionItem("mbi-cpu", {MetricPart::cpuTotal}, false), true, false},
    };
    for (const auto& c : cases) {
        // A harness of its own for each case, so no item, rule or owner carries over from the case
        // before.
        SessionHarness h;
        h.start({c.candidate});
        // Ownership is set after start(), when the item is already stored. The item matches in
        // every other way, so the owner alone rules it out.
        if (c.siblingOwnsIt) h.controller->setVisibilityOwner("mbi-cpu", VisibilityOwner::ferrow);
        const auto result = h.session->addPreset(SmartRevealPreset::minimalMenuBar);
        ASSERT_EQ(result.size(), 1u) << c.what;
        EXPECT_EQ(result[0].targetID == "mbi-cpu", c.reused) << c.what;
        EXPECT_EQ(h.store->items().size(), c.reused ? 1u : 2u) << c.what;
        // A new item goes behind the existing ones, so the candidate is at the front whether it
        // was reused or not.
        EXPECT_EQ(h.store->items().front(), c.candidate) << "the candidate is left as it was: " << c.what;
    }
}

TEST_F(PresetTest, TwoPresetsShareAHiddenItemButKeepTheirOwnRules) {
    start({});
    const auto development = session->addPreset(SmartRevealPreset::development);
    const auto minimal = session->addPreset(SmartRevealPreset::minimalMenuBar);
    ASSERT_EQ(minimal.size(), 1u);
    EXPECT_EQ(minimal[0].targetID, development[0].targetID);
    EXPECT_NE(minimal[0].id, development[0].id);
    EXPECT_EQ(minimal[0].threshold, 90);
    // Development makes two items and two rules. The second preset reuses the first item and adds
    // just its rule: 2 items, 2 + 1 = 3 rules.
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(rules->rules().size(), 3u);
}

TEST_F(PresetTest, AnEntryWhoseItemIsRefusedGetsNoRuleAndTheOthersAreStoredAllTheSame) {
    // The bindings are replaced so that one save can be refused while the others still reach the
    // store. The visible item serves as the target of the manual rule.
    start({sessionItem("mbi-old", {MetricPart::diskFree}, true)},
          MenuBarSettingsSession::Bindings{
              .save =
                  [this](const MenuBarItemConfig& item) {
                      // The memory item is refused.
                      if (item.metrics == std::vector<MetricPart>{MetricPart::memoryUsed}) return false;
                      return store->save(item);
                  },
              .setVisible = [](const std::string&, bool) {},
              .canUsePresetTarget = [](const std::string&) { return true; },
          });
    auto manual = userRule("mbi-old", true);
    // Applied before the failing preset, so there is an enabled rule of another preset that a
    // failed selection could wrongly switch off.
    ASSERT_EQ(session->addPreset(SmartRevealPreset::batteryLife).size(), 1u);
    rules->save({manual});

    const auto result = session->addPreset(SmartRevealPreset::development);
    ASSERT_EQ(result.size(), 1u);
    // The result leaves out the refused entry instead of holding a gap, so read the entry index
    // from the slot and not from the position in the result.
    EXPECT_EQ(result[0].presetSlot->index, 0);
    EXPECT_TRUE(ruleFor(SmartRevealPreset::development, 0)->enabled);
    EXPECT_FALSE(ruleFor(SmartRevealPreset::development, 1));

    // Entry 1 still gets no item, so the selection fails as a whole and must leave the enabled
    // flags alone. The three rules are the battery one, the manual one and Development's entry 0.
    EXPECT_FALSE(session->selectPreset(SmartRevealPreset::development));
    EXPECT_TRUE(ruleFor(SmartRevealPreset::batteryLife, 0)->enabled) << "no other preset is switched off";
    EXPECT_TRUE(ruleFor(SmartRevealPreset::development, 0)->enabled);
    EXPECT_EQ(rules->rules().size(), 3u);
}

TEST_F(PresetTest, SelectingEnablesOnlyThatPresetsRulesAndLeavesTheUsersAlone) {
    start({sessionItem("mbi-old", {MetricPart::gpuUsage}, true)});
    session->addPreset(SmartRevealPreset::development);
    session->addPreset(SmartRevealPreset::videoEditing);
    // The user switched Development's rules off, and has rules of their own in both states.
    std::vector<SmartRevealRule> off;
    // So far the store holds preset rules only, so presetSlot can be dereferenced unchecked. The
    // user's rules have no slot and must be added after this loop.
    for (const auto& r : rules->rules()) {
        if (r.presetSlot->preset != SmartRevealPreset::development) continue;
        auto copy = r;
        copy.enabled = false;
        off.push_back(copy);
    }
    const auto userOn = userRule("mbi-old", true);
    const auto userOff = userRule("mbi-old", false);
    off.push_back(userOn);
    off.push_back(userOff);
    rules->save(off);
    ruleSaves = 0;

    EXPECT_TRUE(session->selectPreset(SmartRevealPreset::development));
    // One save covers both directions, two rules switched on and two switched off.
    EXPECT_EQ(ruleSaves, 1);
    for (std::int64_t i : {0, 1}) {
        EXPECT_TRUE(ruleFor(SmartRevealPreset::development, i)->enabled) << i;
        EXPECT_FALSE(ruleFor(SmartRevealPreset::videoEditing, i)->enabled) << i;
    }
    const auto& all = rules->rules();
    // The whole rule is compared, so a change to any field of the user's rules, not just to
    // enabled, would fail here.
    EXPECT_NE(std::find(all.begin(), all.end(), userOn), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), userOff), all.end());

    // A preset not applied before is made and selected in one go.
    EXPECT_TRUE(session->selectPreset(SmartRevealPreset::batteryLife));
    EXPECT_TRUE(ruleFor(SmartRevealPreset::batteryLife, 0)->enabled);
    EXPECT_FALSE(ruleFor(SmartRevealPreset::development, 0)->enabled);
    // Two rules each for Development and Video Editing, two of the user's and one for Battery
    // Life: 2 + 2 + 2 + 1 = 7.
    EXPECT_EQ(rules->rules().size(), 7u);
}

}  // namespace
}  // namespace vexa::testing
