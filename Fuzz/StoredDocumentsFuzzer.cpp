// The items and rules documents as the user's defaults hold them, which a damaged file or another
// version of the app may have left in any state. A document that reads gives only items and rules
// the stores accept, and writes back to a document that reads the same; the stores load from any
// text without harm, keep an unusable document unchanged and read back what they write.

#include <set>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Tests/Support/FakeDefaults.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"

using namespace vexa;

namespace {

Defaults::Data bytes(std::string_view text) { return Defaults::Data(text.begin(), text.end()); }

void items(std::string_view text) {
    const auto decoded = decodeMenuBarItemsDocument(text);
    if (decoded) {
        std::set<std::string> ids;
        for (const auto& item : *decoded) {
            fuzz::check(MenuBarItemStore::isStorable(item), "a stored item that reads is one the store accepts");
            fuzz::check(ids.insert(item.id).second, "a stored document names each item once");
        }
        const auto written = encodeMenuBarItemsDocument(*decoded);
        fuzz::check(written.has_value(), "items that were read can be written");
        fuzz::check(decodeMenuBarItemsDocument(*written) == decoded, "written items read back unchanged");
    }

    testing::FakeDefaults defaults;
    defaults.seed(std::string(MenuBarItemStore::documentKey), bytes(text));
    MenuBarItemStore store(defaults);
    for (const auto& item : store.items())
        fuzz::check(MenuBarItemStore::isStorable(item), "the store holds only items it accepts");
    if (!decoded) {
        fuzz::check(defaults.data(std::string(MenuBarItemStore::documentKey)) == bytes(text),
                    "an unusable document is kept unchanged until the user changes something");
        return;
    }
    fuzz::check(store.items() == *decoded, "the store holds the document's items");
    if (store.items().empty()) return;
    store.move(store.items().front().id, 0);  // writes the unchanged list
    MenuBarItemStore reloaded(defaults);
    fuzz::check(reloaded.items() == store.items(), "the store reads back what it wrote");
}

void rules(std::string_view text) {
    if (const auto decoded = decodeSmartRevealDocument(text)) {
        std::string written;
        try {
            written = encodeSmartRevealDocument(*decoded);
        } catch (const std::invalid_argument&) {
            fuzz::fail("rules that were read can be written");
        }
        const auto again = decodeSmartRevealDocument(written);
        fuzz::check(again && again->version == decoded->version && again->rules == decoded->rules,
                    "written rules read back unchanged");
    }

    testing::FakeDefaults defaults;
    defaults.seed(std::string(SmartRevealStore::documentKey), bytes(text));
    SmartRevealStore store(&defaults);
    std::set<UUID> ids;
    for (const auto& rule : store.rules()) {
        fuzz::check(rule.isValid(), "the store holds only valid rules");
        fuzz::check(ids.insert(rule.id).second, "the store holds each rule once");
    }
    fuzz::check(defaults.data(std::string(SmartRevealStore::documentKey)) == bytes(text),
                "loading the rules writes nothing");
    if (store.rules().empty()) return;
    store.remove(store.rules().back().id);  // writes the rest
    SmartRevealStore reloaded(&defaults);
    fuzz::check(reloaded.rules() == store.rules(), "the store reads back what it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    items(text);
    rules(text);
    return 0;
}
