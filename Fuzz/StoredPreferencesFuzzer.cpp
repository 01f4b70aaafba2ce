// The defaults file as the user's configuration folder holds it, hand-edited or damaged: the
// preferences, items and rules load from any text as usable values, and loading them twice gives
// the same result.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/LoginItemService.h"
#include "Vexa/Platform/Qt/QSettingsDefaults.h"
#include "Vexa/Preferences/GeneralPreferences.h"
#include "Vexa/SmartReveal/SmartRevealStore.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

class NoLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    void registerItem() override {}
    void unregisterItem() override {}
};

// The file as the program reads it; writes are refused as a full disk would refuse them, which
// keeps the file as the input made it and the run from waiting on the disk.
class ReadOnlyDefaults final : public Defaults {
public:
    explicit ReadOnlyDefaults(std::string file) : file_(std::move(file)) {}
    bool contains(const std::string& key) const override { return file_.contains(key); }
    std::optional<Value> value(const std::string& key) const override { return file_.value(key); }
    bool setValue(const std::string&, const Value&) override { return false; }
    bool remove(const std::string&) override { return false; }

private:
    QSettingsDefaults file_;
};

const fs::path& folder() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "meridune-fuzz-preferences.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fuzz::fail("a scratch folder can be made");
        return fs::path(pattern);
    }();
    return path;
}

struct Loaded {
    VexaTheme theme;
    SamplingInterval interval;
    bool shortcut;
    std::vector<MenuBarItemConfig> items;
    std::vector<SmartRevealRule> rules;
};

Loaded load(const std::string& file) {
    NoLoginItem login;
    ReadOnlyDefaults defaults(file);
    GeneralPreferences preferences(&defaults, login);
    MenuBarItemStore items(defaults);
    SmartRevealStore rules(&defaults);
    return {preferences.theme(), preferences.interval(), preferences.shortcutEnabled(), items.items(), rules.rules()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = folder() / "defaults.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The settings library keeps a file it has read until its size or time changes, and two inputs
    // can share both; a time of its own for each input makes it read the file again.
    static long long input = 0;
    ++input;
    const timespec times[2] = {{input / 1000, (input % 1000) * 1'000'000}, {input / 1000, (input % 1000) * 1'000'000}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) fuzz::fail("the scratch file's time can be set");

    const Loaded first = load(file.string());
    const bool known = first.interval == SamplingInterval::one || first.interval == SamplingInterval::two ||
                       first.interval == SamplingInterval::five;
    fuzz::check(known, "the interval is one the scheduler takes");
    for (const auto& item : first.items) fuzz::check(MenuBarItemStore::isStorable(item), "stored items are usable");
    for (const auto& rule : first.rules) fuzz::check(rule.isValid(), "stored rules are valid");

    // Items migrated from the older keys get fresh identifiers each time, so only their number is compared.
    const Loaded second = load(file.string());
    fuzz::check(second.theme == first.theme && second.interval == first.interval && second.shortcut == first.shortcut,
                "preferences load the same twice");
    fuzz::check(second.rules == first.rules, "rules load the same twice");
    fuzz::check(second.items.size() == first.items.size(), "items load the same twice");
    return 0;
}
