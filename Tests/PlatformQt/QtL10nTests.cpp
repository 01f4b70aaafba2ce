/*
 * Checks that text is looked up through Qt once the Qt translator is installed, and that a key Qt
 * cannot translate is shown as it stands or, for some keys, in wording that suits a Linux desktop.
 * A small German translator written in code stands for a loaded translation. The translator given
 * to L10n is state shared by the whole process, so each test installs it first and takes it out at
 * the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <utility>

#include "Vexa/Panels/PanelValue.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"

using namespace vexa;

namespace {

// An empty string means "no translation": Qt then asks the next translator and in the end hands
// back the source text.
class GermanForTests : public QTranslator {
public:
    // With no file loaded the base class would report itself empty, and installTranslator would
    // then return false and send no language change event.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) != "Meridune") return {};
        if (QByteArray(source) == "Free space") return QStringLiteral("Freier Speicher");
        if (QByteArray(source) == "%lld of %@") return QStringLiteral("%@: %lld");
        return {};
    }
};

}  // namespace

TEST(QtL10n, AsksQtAndFallsBackToTheKey) {
    installQtTranslator();
    EXPECT_EQ(L10n::text("Free space"), "Free space");

    GermanForTests german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(L10n::text("Free space"), "Freier Speicher");
    // The German text swaps the placeholders, yet 3 fills the first one and Disk the second,
    // whatever their types.
    EXPECT_EQ(L10n::text("%lld of %@", 3, "Disk"), "3: Disk");  // arguments keep their order
    EXPECT_EQ(L10n::text("Caf\u00e9"), "Caf\u00e9");
    QCoreApplication::removeTranslator(&german);

    L10n::setTranslator(nullptr);
}

// The keys that name the Mac's own places, keys and units read in a Linux desktop's words in
// English; every other key stands for itself.
TEST(QtL10n, LinuxWordingsOfTheMacsKeys) {
    installQtTranslator();
    const std::pair<const char*, const char*> wordings[] = {
        {"Open Activity Monitor", "Open System Monitor"},
        {"%lld pt", "%lld px"},
        {"Zero KB", "0 KB"},
        {"Open Login Items", "Open Startup Applications"},
        {"Approval is needed in Login Items.", "Approval is needed in Startup Applications."},
        {"Meridune couldn\u2019t change its login item.", "Meridune couldn\u2019t change its autostart entry."},
        {"Press \u2303\u2325G to open the first menu bar item.", "Press Ctrl+Alt+G to open the first menu bar item."},
        {"Use the macOS language preference.", "Use your desktop\u2019s language preference."},
        {"macOS menu bar monitor", "Menu bar monitor for your desktop"},
        {"Meridune keeps system readings on your Mac.", "Meridune keeps system readings on your computer."},
        {"Menu bar position is managed by macOS or Ferrow.", "Menu bar position is managed by your desktop or Ferrow."},
        {"Drag to reorder this list. macOS or Ferrow determines the actual menu bar position.",
         "Drag to reorder this list. Your desktop or Ferrow determines the actual menu bar position."},
        {"Themes apply to Meridune windows and panels. Menu bar items follow macOS.",
         "Themes apply to Meridune windows and panels. Menu bar items follow your desktop."},
    };
    for (const auto& [key, wording] : wordings) EXPECT_EQ(L10n::text(key), wording) << key;
    EXPECT_EQ(L10n::text("%lld pt", 47), "47 px");

    // A zero byte count and a zero rate, as the panel shows them; other counts keep their style.
    const Locale english;
    EXPECT_EQ(PanelFormat::bytes(0, english), "0 KB");
    EXPECT_EQ(PanelFormat::rate(0, english), "0 KB/s");
    // A fraction of a byte per second is dropped, not rounded up to 1.
    EXPECT_EQ(PanelFormat::rate(0.9, english), "0 KB/s");
    EXPECT_EQ(PanelFormat::bytes(1, english), "1 byte");
    // Units are decimal: 3,400,000 / 1,000,000 = 3.4.
    EXPECT_EQ(PanelFormat::rate(3'400'000, english), "3.4 MB/s");
    L10n::setTranslator(nullptr);
}
