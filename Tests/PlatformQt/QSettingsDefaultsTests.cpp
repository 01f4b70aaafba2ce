/*
 * Tests QSettingsDefaults, which keeps typed values in an INI file, mostly by writing with one
 * object and reading the file back through another or as raw text. The tests cover values that
 * must survive the round trip, keys that are refused, writes that fail, and files that cannot be
 * read. Two tests put a MenuBarItemStore on top to check that its document survives as well. Each
 * test works in its own temporary folder, so only process-wide settings such as the file size
 * limit and XDG_CONFIG_HOME have to be put back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Support/RecordingLogSink.h"
#include "Tests/Support/TestPaths.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/Qt/QSettingsDefaults.h"

using namespace vexa;
using vexa::testing::TempDir;
using Value = Defaults::Value;

namespace {

// Reads in binary mode so that contents can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes every file write of this process beyond a few bytes fail, as a full disk would.
class FileSizeLimit {
public:
    FileSizeLimit() {
        // The signal is ignored before the limit is set, because by default SIGXFSZ ends the
        // process. Once ignored, a write past the limit returns an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit tiny = previous_;
        // Only the soft limit is lowered, since a process may raise that again up to its hard
        // limit without privileges. It holds for the whole process, including test output sent to
        // a file, so the object should live only briefly.
        tiny.rlim_cur = 4;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

TEST(QSettingsDefaults, ValuesReadTheSameAfterTheFileIsReadAgain) {
    TempDir dir;
    // The folder "nested" does not exist yet, so the first write has to create it.
    const std::string path = (dir.path() / "nested" / "defaults.ini").string();
    const std::vector<std::pair<std::string, Value>> values = {
        {"vexa.flag.on", true},
        {"vexa.flag.off", false},
        {"vexa.count", 5LL},
        {"vexa.negative", -12LL},
        {"vexa.ratio", 2.5},
        {"vexa.text", std::string("a, b/c \"quoted\" = ;x\nline")},
        {"vexa.looksLikeData", std::string("@ByteArray(abc)")},
        {"vexa.yes", std::string("YES")},
        {"vexa.empty", std::string()},
        {"vexa.unicode", std::string("caf\u00e9 \u2014 \u3000")},
        {"vexa.data", Defaults::Data{0, 1, '\n', '@', '(', ')', 0xff, 0xfe, '\\'}},
        {"vexa.emptyData", Defaults::Data{}},
    };
    {
        QSettingsDefaults writer(path);
        for (const auto& [key, value] : values) EXPECT_TRUE(writer.setValue(key, value)) << key;
    }
    QSettingsDefaults reader(path);
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(reader.contains(key)) << key;
        // An INI file keeps text rather than C++ types, so the stored value is not compared
        // directly. Each typed reading must match the same reading of the original value.
        EXPECT_EQ(reader.boolean(key), Defaults::booleanReading(value)) << key;
        EXPECT_EQ(reader.integer(key), Defaults::integerReading(value)) << key;
        EXPECT_EQ(reader.doubleValue(key), Defaults::doubleReading(value)) << key;
        EXPECT_EQ(reader.string(key), Defaults::stringReading(value)) << key;
        const auto* bytes = std::get_if<Defaults::Data>(&value);
        // Only values written as data read back as data. The text "@ByteArray(abc)" must give
        // nullopt, while empty data gives a present, empty value.
        EXPECT_EQ(reader.data(key), bytes ? std::optional(*bytes) : std::nullopt) << key;
    }
    // Data is kept as a byte array, so it never reads back as text.
    EXPECT_NE(fileText(path).find("vexa.data=@ByteArray("), std::string::npos);
}

TEST(QSettingsDefaults, RemovalAndRefusedKeys) {
    TempDir dir;
    QSettingsDefaults defaults((dir.path() / "defaults.ini").string());
    ASSERT_TRUE(defaults.setString("vexa.a", "1"));
    ASSERT_TRUE(defaults.setString("vexa.b", "2"));
    EXPECT_TRUE(defaults.remove("vexa.a"));
    EXPECT_FALSE(defaults.contains("vexa.a"));
    // Removing a key that is already gone, or was never set, counts as success.
    EXPECT_TRUE(defaults.remove("vexa.a"));
    EXPECT_TRUE(defaults.remove("vexa.never"));

    // Group separators and empty keys would alias or clear other keys.
    for (std::string key : {"", "/", "vexa/b", "vexa\\b"}) {
        // For a refused key a write fails, but a removal succeeds, since nothing can be stored
        // under it.
        EXPECT_FALSE(defaults.setString(key, "x")) << key;
        EXPECT_TRUE(defaults.remove(key)) << key;
        EXPECT_FALSE(defaults.contains(key)) << key;
    }
    // A new object shows that "vexa/b" and "vexa\b" did not touch "vexa.b", and that removing the
    // empty key did not clear the file.
    EXPECT_EQ(QSettingsDefaults((dir.path() / "defaults.ini").string()).string("vexa.b"), "2");
}

TEST(QSettingsDefaults, WriteThatCannotBeStoredIsReported) {
    TempDir dir;
    // A folder cannot be created below a regular file, whatever the user's rights, so this failure
    // also occurs when the tests run as root.
    std::ofstream(dir.path() / "blocker") << "a file where a folder should be";
    QSettingsDefaults defaults((dir.path() / "blocker" / "defaults.ini").string());
    EXPECT_FALSE(defaults.setString("vexa.a", "x"));
    // A value that did not reach the file must not be readable from memory either.
    EXPECT_FALSE(defaults.contains("vexa.a"));
    EXPECT_FALSE(defaults.setData("vexa.b", Defaults::Data{1}));
    EXPECT_EQ(defaults.data("vexa.b"), std::nullopt);
}

TEST(QSettingsDefaults, FailedWriteKeepsThePreviousValueAndIsNotRetriedLater) {
    TempDir dir;
    const std::string path = (dir.path() / "defaults.ini").string();
    QSettingsDefaults defaults(path);
    ASSERT_TRUE(defaults.setString("vexa.kept", "old"));
    {
        FileSizeLimit full;
        EXPECT_FALSE(defaults.setString("vexa.kept", "a value that no longer fits"));
        EXPECT_FALSE(defaults.setString("vexa.added", "x"));
        // A removal has to rewrite the file too, so it fails under the limit like the other
        // writes.
        EXPECT_FALSE(defaults.remove("vexa.kept"));
    }
    EXPECT_EQ(defaults.string("vexa.kept"), "old");
    EXPECT_FALSE(defaults.contains("vexa.added"));

    // The next write that succeeds stores only its own change.
    ASSERT_TRUE(defaults.setString("vexa.other", "y"));
    // QSettings holds changes in memory until they are written, so a failed one would go out with
    // the next successful write unless it was undone. The file must therefore have the old
    // "vexa.kept" and no "vexa.added".
    std::string text = fileText(path);
    EXPECT_NE(text.find("vexa.kept=old"), std::string::npos) << text;
    EXPECT_EQ(text.find("vexa.added"), std::string::npos) << text;
    EXPECT_NE(text.find("vexa.other=y"), std::string::npos) << text;
}

TEST(QSettingsDefaults, StandardFileLivesInTheAppsConfigFolder) {
    TempDir dir;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(QSettingsDefaults::standardFilePath(), (dir.path() / "vaz.uvarudorerur.vexa" / "defaults.ini").string());
    QSettingsDefaults defaults;
    EXPECT_TRUE(defaults.setBoolean("vexa.settings.panelShortcut", true));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "vaz.uvarudorerur.vexa" / "defaults.ini"));
    // An unset variable is not the same as an empty one, so it is removed again rather than set to
    // "". The checks above use EXPECT, which lets a failing test still get here.
    if (previous) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(QSettingsDefaults, ItemStoreDocumentSurvivesANewStore) {
    TempDir dir;
    const std::string path = (dir.path() / "defaults.ini").string();
    std::vector<MenuBarItemConfig> expected;
    {
        QSettingsDefaults defaults(path);
        MenuBarItemStore store(defaults);
        ASSERT_EQ(store.items().size(), 2u);
        MenuBarItemConfig edited = store.items()[1];
        edited.name = " Up/down ";
        edited.metrics = {MetricPart::networkDown, MetricPart::gpuUsage};
        edited.layout = MenuBarLayout::stacked;
        ASSERT_TRUE(store.save(edited));
        ASSERT_TRUE(store.save(MenuBarItemConfig{.id = "mbi-disk",
                                                 .name = "",
                                                 .metrics = {MetricPart::diskFree},
                                                 .display = MenuBarDisplay::iconText,
                                                 .layout = MenuBarLayout::inline_,
                                                 .visible = false}));
        store.move("mbi-disk", store.items()[0].id);
        // Taken from the store because saving changes what was passed in: " Up/down " loses its
        // outer spaces. The new item was third and has moved to the front, which makes the edited
        // one expected[2].
        expected = store.items();
    }
    ASSERT_EQ(expected[0].id, "mbi-disk");
    EXPECT_EQ(expected[2].name, "Up/down");

    std::string text = fileText(path);
    // The INI file quotes and escapes the byte array; the document inside is the store's own.
    EXPECT_NE(text.find(R"(@ByteArray({\"version\":1,\"items\":[{\"id\":\"mbi-disk\")"), std::string::npos) << text;
    EXPECT_NE(text.find("Up\\\\/down"), std::string::npos) << text;  // "\/" with the INI's own escaping

    QSettingsDefaults reopened(path);
    MenuBarItemStore store(reopened);
    EXPECT_EQ(store.items(), expected);
    // Opening a store on a good document must not rewrite the file.
    EXPECT_EQ(fileText(path), text);
}

TEST(QSettingsDefaults, UnusableStoredDocumentIsLeftInTheFile) {
    TempDir dir;
    const std::string path = (dir.path() / "defaults.ini").string();
    {
        QSettingsDefaults defaults(path);
        // The JSON stops in the middle of a key, so it cannot be parsed.
        const std::string truncated = R"({"version":1,"items":[{"id":"mbi-a","na)";
        ASSERT_TRUE(defaults.setData("vexa.menuBarItems", Defaults::Data(truncated.begin(), truncated.end())));
    }
    const std::string before = fileText(path);
    QSettingsDefaults defaults(path);
    MenuBarItemStore store(defaults);
    ASSERT_EQ(store.items().size(), 1u);  // the combined item
    // Falling back to a default item must not overwrite the stored document; only a change does
    // that.
    EXPECT_EQ(fileText(path), before);

    store.remove(store.items()[0].id);
    QSettingsDefaults reopened(path);
    // The removal replaced the damaged document with an empty list, which is valid and must not
    // bring the default item back.
    EXPECT_TRUE(MenuBarItemStore(reopened).items().empty());
}

TEST(QSettingsDefaults, AFileThatCannotBeReadIsToldOnceWithItsPathAndWhy) {
    struct Case {
        const char* what;
        const char* content;  // none: a folder where the file should be
        const char* why;      // none: nothing to tell
    };
    const Case cases[] = {
        {"no file yet", "", nullptr},
        {"a settings file", "[General]\nvexa.settings.interval=5\n", nullptr},
        {"an unterminated section", "[General\nvexa.settings.interval=5\n", "it is not a settings file"},
        {"a folder", nullptr, "file to open is a directory"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir.path() / "defaults.ini";
        // Null content makes a folder at the path, an empty string makes nothing, and other text
        // becomes the file.
        if (!c.content) {
            std::filesystem::create_directory(path);
        } else if (*c.content) {
            std::ofstream(path) << c.content;
        }
        // Recording starts before the object is created, because the message is logged during
        // construction.
        vexa::testing::ScopedLogRecording log;
        QSettingsDefaults defaults(path.string());
        const auto entries = log.entries();
        if (!c.why) {
            EXPECT_TRUE(entries.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].message, "The settings file " + path.string() + " cannot be read: " + c.why +
                                          ". It is kept unchanged; defaults are used until you change something.")
            << c.what;
    }
}

// A value written as @Variant is never written here, and Qt decodes a damaged one with no bound on
// the lengths it claims: such a file is told, neither read nor written, and left as it was. The
// same text written here as a value is read back as text.
TEST(QSettingsDefaults, AFileWithVariantValuesIsToldAndLeftAlone) {
    const std::string damaged =
        "[General]\nvexa.settings.interval=2\nvexa.settings.theme=@Variant(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\n";
    for (const std::string& content :
         {damaged, std::string("[General]\nvexa.settings.interval=2\n"
                               "vexa.settings.theme=\"@Variant(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\"\n")}) {
        TempDir dir;
        const auto path = dir.path() / "defaults.ini";
        std::ofstream(path) << content;
        vexa::testing::ScopedLogRecording log;
        QSettingsDefaults defaults(path.string());
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_NE(log.entries()[0].message.find("@Variant"), std::string::npos);
        EXPECT_FALSE(defaults.contains("vexa.settings.interval"));
        EXPECT_FALSE(defaults.value("vexa.settings.theme"));
        // The folder itself is writable, so the refusal comes from the file's contents: writing
        // would replace a value that was never read.
        EXPECT_FALSE(defaults.setString("vexa.settings.interval", "5"));
        EXPECT_FALSE(defaults.remove("vexa.settings.interval"));
        EXPECT_EQ(fileText(path), content);
    }

    TempDir dir;
    const std::string path = (dir.path() / "defaults.ini").string();
    QSettingsDefaults defaults(path);
    // One value starts with the marker and the other has it in the middle. Neither may cause the
    // reopened file to be refused.
    ASSERT_TRUE(defaults.setString("vexa.name", "@Variant(\\0)"));
    ASSERT_TRUE(defaults.setString("vexa.other", "text @Variant("));
    QSettingsDefaults reopened(path);
    EXPECT_EQ(reopened.string("vexa.name"), "@Variant(\\0)");
    EXPECT_EQ(reopened.string("vexa.other"), "text @Variant(");
}
