/*
 * Exercises the store that holds the list of menu bar items, from choosing the first list to
 * writing the document back. At construction the list comes from launch metrics if they are given,
 * else from a usable stored document, else from older settings or defaults, so the tests seed a
 * FakeDefaults before they build the store. An edit through save, remove or move runs in a fixed
 * order: change the list, tell observers, write, call onChange. Recorder shows that order by
 * stamping each callback with the write count, and many tests decode the stored text to compare it
 * with the list in memory. Separate tests cover the document encoder and the functions that repair
 * and trim names.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/RecordingLogSink.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"

using namespace vexa;
using vexa::testing::FakeDefaults;

namespace {

const std::string documentKey(MenuBarItemStore::documentKey);

Defaults::Data bytes(const std::string& text) { return Defaults::Data(text.begin(), text.end()); }

// If the key holds nothing that can be read as data, the result is an empty string. Decoding that
// fails, so a comparison with the store's items reports a mismatch instead of dereferencing an
// empty optional.
std::string storedText(const Defaults& defaults) {
    auto data = defaults.data(documentKey);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The defaults describe a plain one-part item as the store itself makes it: number only, inline,
// visible, unnamed. Inline matters, because saving turns the stacked layout of a one-part item
// into inline, and a stacked default would make comparisons fail.
MenuBarItemConfig make(std::string id, std::vector<MetricPart> metrics, MenuBarDisplay display = MenuBarDisplay::text,
                       MenuBarLayout layout = MenuBarLayout::inline_, bool visible = true, std::string name = "") {
    return MenuBarItemConfig{.id = std::move(id),
                             .name = std::move(name),
                             .metrics = std::move(metrics),
                             .display = display,
                             .layout = layout,
                             .visible = visible};
}

// Migration gives new random identifiers; compare everything else.
struct Shape {
    std::vector<MetricPart> metrics;
    MenuBarDisplay display;
    MenuBarLayout layout;
    bool visible;
    bool operator==(const Shape&) const = default;
};

// Reduces items to what can be predicted and checks the rest on the way: identifiers must be valid
// and names empty. Use it only for lists the store made up itself, since a named item would fail
// here.
std::vector<Shape> shapes(const std::vector<MenuBarItemConfig>& items) {
    std::vector<Shape> result;
    for (const auto& item : items) {
        EXPECT_TRUE(MenuBarItemConfig::isItemID(item.id)) << item.id;
        EXPECT_EQ(item.name, "");
        result.push_back({item.metrics, item.display, item.layout, item.visible});
    }
    return result;
}

// Lets GoogleTest print a readable shape when a comparison fails. It must stay in the same
// namespace as Shape, because that is where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    out << "{";
    for (MetricPart part : shape.metrics) out << toRaw(part) << " ";
    return out << toRaw(shape.display) << " " << toRaw(shape.layout) << (shape.visible ? " visible}" : " hidden}");
}

// The item that heads each migrated or default list. Its visibility is a parameter because a
// combined item that was switched off is kept as a hidden one.
Shape combinedShape(bool visible) {
    return {{MetricPart::cpuTotal, MetricPart::memoryUsed}, MenuBarDisplay::iconText, MenuBarLayout::stacked, visible};
}
// Fixed to visible: unlike the combined item, a domain that was switched off gets no item at all,
// so migration yields no hidden one-part item.
Shape single(MetricPart part, MenuBarDisplay display = MenuBarDisplay::text) {
    return {{part}, display, MenuBarLayout::inline_, true};
}

// The identifiers run against the alphabet and the first item is hidden and named, so sorting,
// dropping hidden items or losing a name would show up in the tests that load this.
const std::string validDocument =
    R"({"version":1,"items":[{"id":"mbi-b","name":"Bee","metrics":["diskFree"],"display":"text","layout":"inline","visible":false},)"
    R"({"id":"mbi-a","name":"","metrics":["gpuUsage","cpuTotal"],"display":"iconText","layout":"stacked","visible":true}]})";

// Records, for each notification, what had happened by then.
struct Recorder {
    FakeDefaults& defaults;
    MenuBarItemStore& store;
    std::vector<std::string> events;
    Observation observation;

    // Both callbacks capture this, so a Recorder has to stay where it was built, and the defaults
    // and store it refers to must outlive it.
    Recorder(FakeDefaults& d, MenuBarItemStore& s) : defaults(d), store(s) {
        // The count is read when the callback runs, not when it is registered. "items@0" therefore
        // means that observers were told before the first write, and "change@1" that onChange came
        // after it.
        observation =
            store.observeItems([this] { events.push_back("items@" + std::to_string(defaults.writeCount())); });
        store.onChange = [this] { events.push_back("change@" + std::to_string(defaults.writeCount())); };
    }
};

std::vector<std::string> ids(const MenuBarItemStore& store) {
    std::vector<std::string> result;
    for (const auto& item : store.items()) result.push_back(item.id);
    return result;
}

// Seeds a list of three different one-part items in a known order. Seeding does not add to
// writeCount, so the tests that follow count from 0.
void seedThree(FakeDefaults& defaults) {
    defaults.seed(documentKey, bytes(*encodeMenuBarItemsDocument({make("mbi-a", {MetricPart::cpuTotal}),
                                                                  make("mbi-b", {MetricPart::memoryUsed}),
                                                                  make("mbi-c", {MetricPart::gpuUsage})})));
}

}  // namespace

TEST(MenuBarItemStoreLoading, FreshInstallMakesTwoItemsAndWritesThem) {
    FakeDefaults defaults;
    MenuBarItemStore store(defaults);
    // With nothing stored, the default list is the visible combined item followed by the network
    // item.
    EXPECT_EQ(shapes(store.items()), (std::vector<Shape>{combinedShape(true), single(MetricPart::networkBoth)}));
    EXPECT_NE(store.items()[0].id, store.items()[1].id);
    EXPECT_FALSE(store.transient());
    // One write for the whole list, not one for each item.
    EXPECT_EQ(defaults.writeCount(), 1);
    // The comparison includes the identifiers. They are random, so unless they were stored the
    // next start would make up others.
    EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items());
}

TEST(MenuBarItemStoreLoading, MigratesOlderSettings) {
    struct Case {
        const char* what;
        std::map<std::string, Defaults::Value> seeded;
        std::vector<Shape> expected;
    };
    // The combined item comes first and is visible unless its key reads as off; then follows one
    // item for each domain whose visible key reads as on. In the fourth case "NO" hides the
    // combined item, "YES" shows network, 2 shows battery, and 0 and "0" leave out gpu and disk.
    // "Icon" with a capital is not the icon style, so network shows only its number.
    const std::vector<Case> cases = {
        {"combined off, cpu with icon style, disk without style",
         {{"vexa.visible.combined", false},
          {"vexa.visible.cpu", true},
          {"vexa.style.cpu", std::string("icon")},
          {"vexa.visible.disk", true}},
         {combinedShape(false), single(MetricPart::cpuTotal, MenuBarDisplay::iconText), single(MetricPart::diskFree)}},
        {"only memory, off", {{"vexa.visible.memory", false}}, {combinedShape(true)}},
        {"every domain, in primary order regardless of key order",
         {{"vexa.visible.gpu", true},
          {"vexa.visible.battery", true},
          {"vexa.visible.disk", true},
          {"vexa.visible.network", true},
          {"vexa.visible.memory", true},
          {"vexa.visible.cpu", true}},
         {combinedShape(true), single(MetricPart::cpuTotal), single(MetricPart::memoryUsed),
          single(MetricPart::networkBoth), single(MetricPart::diskFree), single(MetricPart::batteryPercent),
          single(MetricPart::gpuUsage)}},
        {"Boolean readings of strings and numbers; style must be exactly icon",
         {{"vexa.visible.combined", std::string("NO")},
          {"vexa.visible.network", std::string("YES")},
          {"vexa.style.network", std::string("Icon")},
          {"vexa.visible.battery", 2LL},
          {"vexa.style.battery", std::string("icon")},
          {"vexa.visible.gpu", 0LL},
          {"vexa.visible.disk", std::string("0")}},
         {combinedShape(false), single(MetricPart::networkBoth),
          single(MetricPart::batteryPercent, MenuBarDisplay::iconText)}},
        {"combined key holding data reads as off",
         {{"vexa.visible.combined", Defaults::Data{1}}},
         {combinedShape(false)}},
        {"a style alone is not an older setting",
         {{"vexa.style.cpu", std::string("icon")}},
         {combinedShape(true), single(MetricPart::networkBoth)}},
    };
    for (const Case& c : cases) {
        // Each case needs its own defaults, because the first store writes a document that a later
        // store would load instead of migrating.
        FakeDefaults defaults;
        for (const auto& [key, value] : c.seeded) defaults.seed(key, value);
        MenuBarItemStore store(defaults);
        EXPECT_EQ(shapes(store.items()), c.expected) << c.what;
        // The result of migration is stored at once, so the older keys are read for this purpose a
        // single time.
        EXPECT_EQ(defaults.writeCount(), 1) << c.what;
        EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items()) << c.what;
        // Migration copies and does not move: the older values remain beside the new document.
        // Once that document exists it takes precedence over them.
        for (const auto& [key, value] : c.seeded) {
            EXPECT_EQ(defaults.value(key), value) << c.what << ": older key " << key << " must stay";
        }
    }
}

TEST(MenuBarItemStoreLoading, UnusableDocumentStaysUntilTheNextChange) {
    // Valid on its own. The row that puts it into the list twice is therefore refused for the
    // shared identifier and nothing else.
    const std::string item =
        R"({"id":"mbi-a","name":"","metrics":["cpuTotal"],"display":"text","layout":"inline","visible":true})";
    // One fault makes the whole document unusable; no items are salvaged from it. The type of the
    // stored value counts too: validDocument as a string is refused although its text would
    // decode. The 200000 open brackets check that deep nesting is refused as well, where a parser
    // that recurses for each level could exhaust the stack.
    const std::vector<std::pair<const char*, Defaults::Value>> unusable = {
        {"version 2", bytes(R"({"version":2,"items":[]})")},
        {"version as text", bytes(R"({"version":"1","items":[]})")},
        {"version 1.5", bytes(R"({"version":1.5,"items":[]})")},
        {"no version", bytes(R"({"items":[]})")},
        {"no items", bytes(R"({"version":1})")},
        {"items not a list", bytes(R"({"version":1,"items":{}})")},
        {"four parts",
         bytes(
             R"({"version":1,"items":[{"id":"mbi-a","name":"","metrics":["cpuTotal","memoryUsed","diskFree","gpuUsage"],)"
             R"("display":"text","layout":"inline","visible":true}]})")},
        {"no parts",
         bytes(
             R"({"version":1,"items":[{"id":"mbi-a","name":"","metrics":[],"display":"text","layout":"inline","visible":true}]})")},
        {"two parts of one domain",
         bytes(R"({"version":1,"items":[{"id":"mbi-a","name":"","metrics":["diskRead","diskWrite"],)"
               R"("display":"text","layout":"inline","visible":true}]})")},
        {"shared identifier", bytes(R"({"version":1,"items":[)" + item + "," + item + "]}")},
        {"invalid identifier",
         bytes(
             R"({"version":1,"items":[{"id":"MBI-a","name":"","metrics":["cpuTotal"],"display":"text","layout":"inline","visible":true}]})")},
        {"item without visible",
         bytes(
             R"({"version":1,"items":[{"id":"mbi-a","name":"","metrics":["cpuTotal"],"display":"text","layout":"inline"}]})")},
        {"truncated", bytes(validDocument.substr(0, validDocument.size() / 2))},
        {"trailing garbage", bytes(validDocument + "x")},
        {"not JSON", bytes("\xff\xfe garbage")},
        {"empty data", Defaults::Data{}},
        {"deeply nested", bytes(std::string(200000, '['))},
        {"text instead of data", validDocument},
        {"a number instead of data", 1LL},
    };
    // Why each is told, for a few of them; the stored text itself is never in the log.
    const std::map<std::string, std::string> reasons = {
        {"version 2", "it is of another version"},
        {"no version", "its version cannot be read"},
        {"no items", "it is not an items document"},
        {"four parts", "an item in it has no valid identifier or not one to three metrics of different kinds"},
        {"shared identifier", "two items in it have the same identifier"},
        {"item without visible", "an item in it cannot be read"},
        {"not JSON", "it is not JSON"},
        {"text instead of data", "it is not a document"},
    };
    for (const auto& [what, value] : unusable) {
        FakeDefaults defaults;
        defaults.seed(documentKey, value);
        // An older setting that makes the fallback recognizable: combined and disk can only come
        // from migration, since the default list would hold network instead.
        defaults.seed("vexa.visible.disk", true);
        // Has to exist before the store, which reports the unusable document while it is being
        // constructed.
        vexa::testing::ScopedLogRecording log;
        MenuBarItemStore store(defaults);
        const auto entries = log.entries();
        // Fatal, because the next line takes the first entry. It also requires that the problem is
        // told once and not again for each stage of loading.
        ASSERT_EQ(entries.size(), 1u) << what;
        const auto& told = entries[0];
        EXPECT_EQ(told.level, LogLevel::error) << what;
        EXPECT_TRUE(told.message.starts_with(
            "The stored menu bar items (vexa.menuBarItems in the user defaults) cannot be used: "))
            << told.message;
        EXPECT_TRUE(
            told.message.ends_with("It is kept unchanged; the items of earlier settings, or the default ones, "
                                   "are used until you change something."))
            << told.message;
        // Only some cases have a reason listed; for the others the fixed beginning and end of the
        // message are all that is checked.
        if (reasons.contains(what)) {
            EXPECT_NE(told.message.find(reasons.at(what)), std::string::npos) << told.message;
        }
        // Several of these documents contain identifiers with this prefix, while the fixed text of
        // the message does not, so a hit would mean that stored content was quoted.
        EXPECT_EQ(told.message.find("mbi-"), std::string::npos) << told.message;
        EXPECT_EQ(shapes(store.items()), (std::vector<Shape>{combinedShape(true), single(MetricPart::diskFree)}))
            << what;
        // Unlike an ordinary migration, nothing is written here. A write would replace the
        // document that the log message promises to keep.
        EXPECT_EQ(defaults.writeCount(), 0) << what;
        EXPECT_EQ(defaults.value(documentKey), value) << what;

        // The first deliberate change ends that protection: the list has two items, so moving the
        // first by 1 is a real change, and the new document takes the place of the unusable one.
        store.move(store.items()[0].id, 1);
        EXPECT_EQ(defaults.writeCount(), 1) << what;
        EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items()) << what;
    }

    // An unusable document without any other older setting leaves the combined item alone.
    FakeDefaults defaults;
    defaults.seed(documentKey, bytes(R"({"version":2,"items":[]})"));
    MenuBarItemStore store(defaults);
    // Differs from a fresh install, which would add the network item: the mere presence of a
    // document, even one that cannot be used, rules out the default list.
    EXPECT_EQ(shapes(store.items()), std::vector<Shape>{combinedShape(true)});
}

TEST(MenuBarItemStoreLoading, StoredDocumentIsUsedAsIs) {
    vexa::testing::ScopedLogRecording log;
    FakeDefaults defaults;
    defaults.seed(documentKey, bytes(validDocument));
    // Must have no effect. If older settings were merged into a usable document, a third item for
    // cpu would appear in the list.
    defaults.seed("vexa.visible.cpu", true);
    MenuBarItemStore store(defaults);
    ASSERT_EQ(ids(store), (std::vector<std::string>{"mbi-b", "mbi-a"}));
    EXPECT_EQ(store.items()[0],
              make("mbi-b", {MetricPart::diskFree}, MenuBarDisplay::text, MenuBarLayout::inline_, false, "Bee"));
    EXPECT_EQ(store.items()[1].metrics, (std::vector<MetricPart>{MetricPart::gpuUsage, MetricPart::cpuTotal}));
    // Loading a good document does not write it back, so members the store does not know are not
    // lost merely by starting.
    EXPECT_EQ(defaults.writeCount(), 0);

    FakeDefaults empty;
    // An empty list is a valid document and is taken at its word: no default items are put in its
    // place. The order of members and an unknown one do not matter either.
    empty.seed(documentKey, bytes(R"({"items":[],"version":1,"extra":true})"));
    MenuBarItemStore none(empty);
    EXPECT_TRUE(none.items().empty());
    EXPECT_EQ(empty.writeCount(), 0);

    // Another writer may put the version as a whole float; the items are the user's all the same.
    std::string floatVersion = validDocument;
    // 11 is the length of the text "version":1 with its quotes. The replacement yields 1.0, which
    // is accepted as version 1, while 1.5 is among the unusable documents above.
    floatVersion.replace(floatVersion.find(R"("version":1)"), 11, R"("version":1.0)");
    FakeDefaults written;
    written.seed(documentKey, bytes(floatVersion));
    MenuBarItemStore same(written);
    EXPECT_EQ(ids(same), (std::vector<std::string>{"mbi-b", "mbi-a"}));
    EXPECT_EQ(written.writeCount(), 0);
    // The recording spans all three stores of this test.
    EXPECT_TRUE(log.entries().empty()) << "nothing to tell";
}

TEST(MenuBarItemStoreLaunch, ItemsFromLaunchMetricsAreNeverStored) {
    FakeDefaults defaults;
    defaults.seed(documentKey, bytes(validDocument));
    // The usable document is passed over because launch metrics are given. Of the five entries,
    // the second network is a duplicate and processes has no primary part, so three items remain
    // in the order given.
    MenuBarItemStore store(defaults, std::vector<MetricID>{MetricID::network, MetricID::cpu, MetricID::network,
                                                           MetricID::processes, MetricID::combined});
    EXPECT_TRUE(store.transient());
    // These identifiers are fixed and derived from the metric's raw name, not random, so items
    // made from launch metrics can be addressed by a known name.
    EXPECT_EQ(ids(store),
              (std::vector<std::string>{"mbi-benchmark-network", "mbi-benchmark-cpu", "mbi-benchmark-combined"}));
    EXPECT_EQ(store.items()[0], make("mbi-benchmark-network", {MetricPart::networkBoth}));
    EXPECT_EQ(store.items()[2], make("mbi-benchmark-combined", {MetricPart::cpuTotal, MetricPart::memoryUsed},
                                     MenuBarDisplay::iconText, MenuBarLayout::stacked));

    // Edits to a transient store work in memory and still call onChange; only the write is left
    // out. The new item is appended, then moved onto network at the front, and removing cpu leaves
    // new, network and combined.
    int changes = 0;
    store.onChange = [&] { ++changes; };
    EXPECT_TRUE(store.save(make("mbi-new", {MetricPart::diskRead})));
    store.move("mbi-new", "mbi-benchmark-network");
    store.remove("mbi-benchmark-cpu");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-new", "mbi-benchmark-network", "mbi-benchmark-combined"}));
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_EQ(defaults.removeCount(), 0);
    // Compares the text itself, so even rewriting the same items in another form would be noticed.
    EXPECT_EQ(storedText(defaults), validDocument);

    // Two stores can share this one because neither writes to it.
    FakeDefaults untouched;
    MenuBarItemStore empty(untouched, std::vector<MetricID>{MetricID::sensors, MetricID::power, MetricID::netproc});
    // Launch metrics that yield no items give an empty list. The store does not fall back to the
    // default items, although nothing is stored.
    EXPECT_TRUE(empty.items().empty());
    EXPECT_TRUE(empty.transient());
    // An empty list of launch metrics still counts as given, and differs from leaving the argument
    // out, which would load or create items and write them.
    MenuBarItemStore none(untouched, std::vector<MetricID>{});
    EXPECT_TRUE(none.transient());
    EXPECT_EQ(untouched.writeCount(), 0);
}

TEST(MenuBarItemStoreSave, NormalizesAndReplacesInPlace) {
    FakeDefaults defaults;
    seedThree(defaults);
    MenuBarItemStore store(defaults);
    Recorder recorder(defaults, store);

    // The name is trimmed, and the stacked layout becomes inline because a single part has nothing
    // to stack. The other members are taken over as they are, and the item keeps its place in the
    // middle.
    EXPECT_TRUE(store.save(make("mbi-b", {MetricPart::memoryPressure}, MenuBarDisplay::iconText, MenuBarLayout::stacked,
                                false, "  \tMy memory \n")));
    EXPECT_EQ(store.items()[1], make("mbi-b", {MetricPart::memoryPressure}, MenuBarDisplay::iconText,
                                     MenuBarLayout::inline_, false, "My memory"));
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-c"}));
    // Observers see the new list before it is written; onChange comes after the write.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"items@0", "change@1"}));
    EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items());

    // Saving what is stored (before or after normalization) changes nothing and still succeeds.
    EXPECT_TRUE(store.save(store.items()[1]));
    // Differs from the stored item in its raw form but not once normalized, so normalization has
    // to come before the comparison. Otherwise this would cause a needless write and a
    // notification.
    EXPECT_TRUE(store.save(make("mbi-b", {MetricPart::memoryPressure}, MenuBarDisplay::iconText, MenuBarLayout::stacked,
                                false, "My memory\r\n")));
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(defaults.writeCount(), 1);

    // Two parts keep their stacked layout; a new identifier is appended.
    EXPECT_TRUE(store.save(make("mbi-d", {MetricPart::networkUp, MetricPart::diskFree}, MenuBarDisplay::text,
                                MenuBarLayout::stacked, true, "\u3000\u00a0Net\u2028")));
    // The trimmed characters are an ideographic space, a no-break space and a line separator, each
    // of them several bytes long in UTF-8.
    EXPECT_EQ(store.items().back(), make("mbi-d", {MetricPart::networkUp, MetricPart::diskFree}, MenuBarDisplay::text,
                                         MenuBarLayout::stacked, true, "Net"));
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-c", "mbi-d"}));
    // One write for the replaced item and one for the appended one; the two saves without a change
    // in between added none.
    EXPECT_EQ(defaults.writeCount(), 2);
}

TEST(MenuBarItemStoreSave, RefusesInvalidItems) {
    FakeDefaults defaults;
    seedThree(defaults);
    MenuBarItemStore store(defaults);
    Recorder recorder(defaults, store);
    // The same rules that make a stored document unusable, applied before an item gets into the
    // list, so the store cannot write a document that it would refuse at the next start. The last
    // three rows use an existing identifier, so a refused save must also leave that item as it
    // was.
    const std::vector<std::pair<const char*, MenuBarItemConfig>> invalid = {
        {"bad identifier", make("mbi-A", {MetricPart::cpuTotal})},
        {"no identifier", make("", {MetricPart::cpuTotal})},
        {"no parts", make("mbi-a", {})},
        {"four parts",
         make("mbi-a", {MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::diskFree, MetricPart::gpuUsage})},
        {"two parts of one domain", make("mbi-a", {MetricPart::networkDown, MetricPart::networkUp})},
    };
    const auto before = store.items();
    for (const auto& [what, item] : invalid) EXPECT_FALSE(store.save(item)) << what;
    EXPECT_EQ(store.items(), before);
    // The result false is the only sign of a refusal: neither observers nor onChange hear of it.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(defaults.writeCount(), 0);
}

TEST(MenuBarItemStoreSave, NameThatIsNotUTF8IsRepairedSoTheStoreKeepsWriting) {
    FakeDefaults defaults;
    seedThree(defaults);
    MenuBarItemStore store(defaults);
    Recorder recorder(defaults, store);
    EXPECT_TRUE(store.save(
        make("mbi-a", {MetricPart::cpuTotal}, MenuBarDisplay::text, MenuBarLayout::inline_, true, "bad \xc3")));
    // The lead byte without its continuation became U+FFFD in the list itself, not just in the
    // written text, so memory and document stay equal.
    EXPECT_EQ(store.items()[0].name, "bad \uFFFD");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"items@0", "change@1"}));

    // A later removal is written too, so it does not come back at the next start.
    store.remove("mbi-b");
    EXPECT_EQ(defaults.writeCount(), 2);
    EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items());
    // A second store on the same defaults plays the part of the next start.
    EXPECT_EQ(MenuBarItemStore(defaults).items(), store.items());
}

TEST(MenuBarItemName, RepairsEveryByteOutsideWellFormedUTF8) {
    // Each byte that is not part of a well-formed sequence is replaced by its own U+FFFD, so the
    // three bytes of a surrogate give three marks and not one. Bytes that are fine by themselves
    // survive: in the third row the parenthesis after the stray lead byte is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"caf\xc3\xa9 \xf0\x9f\x93\x88", "caf\xc3\xa9 \xf0\x9f\x93\x88"},  // well formed stays
        {"a\xc3", "a\uFFFD"},                                              // cut short at the end
        {"\xc3(", "\uFFFD("},                                              // lead byte without continuation
        {"\x80x", "\uFFFDx"},                                              // lone continuation byte
        {"\xc0\xaf", "\uFFFD\uFFFD"},                                      // overlong solidus
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},                            // surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},                  // past U+10FFFF
        {"\xff", "\uFFFD"},
    };
    for (const auto& [name, repaired] : cases) {
        EXPECT_EQ(repairedItemName(name), repaired) << ::testing::PrintToString(name);
        // The encoder returns an optional, so this checks that a repaired name can be written.
        EXPECT_TRUE(encodeMenuBarItemsDocument({make("mbi-a", {MetricPart::cpuTotal}, MenuBarDisplay::text,
                                                     MenuBarLayout::inline_, true, repairedItemName(name))}))
            << ::testing::PrintToString(name);
    }
}

TEST(MenuBarItemStoreChanges, RemoveAndMoveOnto) {
    FakeDefaults defaults;
    seedThree(defaults);
    MenuBarItemStore store(defaults);
    Recorder recorder(defaults, store);

    // Unknown identifiers and a move of an item onto itself are ignored in silence: no
    // notification and no write.
    store.remove("mbi-x");
    store.move("mbi-a", "mbi-a");
    store.move("mbi-a", "mbi-x");
    store.move("mbi-x", "mbi-a");
    EXPECT_TRUE(recorder.events.empty());

    // The moved item takes the index its target had before the move. Moving down, "mbi-a" goes
    // from 0 to 2 and ends up after "mbi-c"; moving up, as in the next call, it lands before its
    // target.
    store.move("mbi-a", "mbi-c");
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-b", "mbi-c", "mbi-a"}));
    store.move("mbi-a", "mbi-b");
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-a", "mbi-b", "mbi-c"}));
    store.move("mbi-c", "mbi-a");
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-c", "mbi-a", "mbi-b"}));
    store.remove("mbi-a");
    EXPECT_EQ(ids(store), (std::vector<std::string>{"mbi-c", "mbi-b"}));
    // Four effective edits, each giving the pair of observers first and onChange one write later.
    // The ignored calls above left no trace.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"items@0", "change@1", "items@1", "change@2", "items@2",
                                                         "change@3", "items@3", "change@4"}));
    EXPECT_EQ(decodeMenuBarItemsDocument(storedText(defaults)), store.items());
}

TEST(MenuBarItemStoreChanges, MoveByOffset) {
    struct Case {
        std::string id;
        int offset;
        std::vector<std::string> expected;
        // Tells whether the move was accepted, that is written and followed by onChange. This is
        // not the same as a changed order, as the row with offset 0 shows.
        bool announced;
    };
    // The target index must lie within 0 to 2, and a move beyond that is refused, not cut short:
    // "mbi-a" by 3 stays first instead of going last. For "mbi-b" at index 1, adding INT_MAX would
    // overflow an int, so the range has to be checked without that sum. An unknown identifier is
    // refused even with offset 0.
    const std::vector<Case> cases = {
        {"mbi-a", 1, {"mbi-b", "mbi-a", "mbi-c"}, true},        {"mbi-a", 2, {"mbi-b", "mbi-c", "mbi-a"}, true},
        {"mbi-c", -2, {"mbi-c", "mbi-a", "mbi-b"}, true},       {"mbi-b", 0, {"mbi-a", "mbi-b", "mbi-c"}, true},
        {"mbi-a", -1, {"mbi-a", "mbi-b", "mbi-c"}, false},      {"mbi-c", 1, {"mbi-a", "mbi-b", "mbi-c"}, false},
        {"mbi-a", 3, {"mbi-a", "mbi-b", "mbi-c"}, false},       {"mbi-b", INT_MAX, {"mbi-a", "mbi-b", "mbi-c"}, false},
        {"mbi-b", INT_MIN, {"mbi-a", "mbi-b", "mbi-c"}, false}, {"mbi-x", 0, {"mbi-a", "mbi-b", "mbi-c"}, false},
    };
    for (const Case& c : cases) {
        FakeDefaults defaults;
        seedThree(defaults);
        MenuBarItemStore store(defaults);
        Recorder recorder(defaults, store);
        store.move(c.id, c.offset);
        EXPECT_EQ(ids(store), c.expected) << c.id << " by " << c.offset;
        EXPECT_EQ(defaults.writeCount(), c.announced ? 1 : 0) << c.id << " by " << c.offset;
        // Offset 0 writes and announces without telling observers: the list did not change.
        std::vector<std::string> expectedEvents;
        if (c.announced && c.offset != 0) expectedEvents.push_back("items@0");
        if (c.announced) expectedEvents.push_back("change@1");
        EXPECT_EQ(recorder.events, expectedEvents) << c.id << " by " << c.offset;
    }
}

TEST(MenuBarItemStoreChanges, SettingItemsNotifiesOnlyOnChangeAndNeverWrites) {
    FakeDefaults defaults;
    seedThree(defaults);
    MenuBarItemStore store(defaults);
    Recorder recorder(defaults, store);
    // Observers depend on an actual difference, so assigning an equal list is silent.
    store.setItems(store.items());
    EXPECT_TRUE(recorder.events.empty());
    // Setting the list directly tells observers but neither writes nor calls onChange. Code that
    // wants the change to last has to go through save, remove or move.
    store.setItems({make("mbi-z", {MetricPart::diskRead})});
    EXPECT_EQ(recorder.events, std::vector<std::string>{"items@0"});
    EXPECT_EQ(defaults.writeCount(), 0);

    // An observer may go away while being told; a callback may replace itself.
    Observation observation;
    int told = 0;
    // Cancels itself during the notification, so the store must cope with its observers changing
    // while it goes through them. The handle is declared beforehand so that the lambda can refer
    // to it.
    observation = store.observeItems([&] {
        ++told;
        observation.cancel();
    });
    // Clears the callback while it is running, so the call must not depend on the member still
    // holding the function. This also replaces the recorder's onChange.
    store.onChange = [&] { store.onChange = nullptr; };
    EXPECT_TRUE(store.save(make("mbi-y", {MetricPart::diskRead})));
    // The second save shows both effects: the cancelled observer is not told again, so the count
    // stays at 1, and an empty onChange is tolerated.
    EXPECT_TRUE(store.save(make("mbi-x", {MetricPart::diskRead})));
    EXPECT_EQ(told, 1);
}

TEST(MenuBarItemsDocument, EncoderForm) {
    // The name collects the characters that need care in JSON: slash, quote, backslash, a line
    // feed, a control character and a letter outside ASCII.
    std::vector<MenuBarItemConfig> items = {
        make("mbi-a", {MetricPart::cpuTotal, MetricPart::memoryUsed}, MenuBarDisplay::iconText, MenuBarLayout::stacked,
             true, "A/B \"q\" \\ caf\u00e9\n\x01"),
        make("mbi-b", {MetricPart::networkBoth}, MenuBarDisplay::text, MenuBarLayout::inline_, false),
    };
    std::optional<std::string> text = encodeMenuBarItemsDocument(items);
    ASSERT_TRUE(text);
    EXPECT_EQ(
        *text,
        R"({"version":1,"items":[{"id":"mbi-a","name":"A\/B \"q\" \\ caf)"
        "\u00e9"
        R"(\n\u0001","metrics":["cpuTotal","memoryUsed"],"display":"iconText","layout":"stacked","visible":true},)"
        R"({"id":"mbi-b","name":"","metrics":["networkBoth"],"display":"text","layout":"inline","visible":false}]})");
    EXPECT_EQ(decodeMenuBarItemsDocument(*text), items);
    // No items still give a complete document, which loads as an empty list and not as a missing
    // one.
    EXPECT_EQ(encodeMenuBarItemsDocument({}), R"({"version":1,"items":[]})");
}

TEST(MenuBarItemName, TrimsUnicodeWhiteSpaceAndLineBreaks) {
    // Trimming works on whole characters at both ends and leaves inner space alone. In the last
    // row the bytes C2 and A0 would form a no-break space if they stood together; apart they are
    // broken sequences, and a trimmer that looked at single bytes would wrongly cut them off. Such
    // bytes are left for repairedItemName.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"  name  ", "name"},
        {"\t\n\r\v\fname\n", "name"},
        {"\u00a0\u2003name\u3000\u2029", "name"},
        {"\u0085x y\u202f", "x y"},
        {"inner  space", "inner  space"},
        {"caf\u00e9", "caf\u00e9"},
        {"\u200bzero width\u200b", "\u200bzero width\u200b"},  // not white space
        {"   ", ""},
        {"", ""},
        {"\xc2 x \xa0", "\xc2 x \xa0"},  // broken sequences are not white space
    };
    for (const auto& [name, expected] : table) EXPECT_EQ(trimmedItemName(name), expected) << name;
}
