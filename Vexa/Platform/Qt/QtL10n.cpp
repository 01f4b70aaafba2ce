#include "Vexa/Platform/Qt/QtL10n.h"

#include <atomic>
#include <map>
#include <string_view>
#include <unordered_map>

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include "Vexa/Platform/L10n.h"

namespace vexa {
namespace {

// Keys that name the Mac's own places, keys and units stay as they are (they are the keys); in
// English they read as their counterparts on a Linux desktop.
const std::map<std::string, std::string, std::less<>>& desktopWordings() {
    static const std::map<std::string, std::string, std::less<>> wordings = {
        {"Themes apply to Meridune windows and panels. Menu bar items follow macOS.",
         "Themes apply to Meridune windows and panels. Menu bar items follow your desktop."},
        {"Use the macOS language preference.", "Use your desktop\u2019s language preference."},
        {"Press \u2303\u2325G to open the first menu bar item.", "Press Ctrl+Alt+G to open the first menu bar item."},
        {"Approval is needed in Login Items.", "Approval is needed in Startup Applications."},
        {"Open Login Items", "Open Startup Applications"},
        {"macOS menu bar monitor", "Menu bar monitor for your desktop"},
        {"Meridune keeps system readings on your Mac.", "Meridune keeps system readings on your computer."},
        {"Menu bar position is managed by macOS or Ferrow.", "Menu bar position is managed by your desktop or Ferrow."},
        {"Drag to reorder this list. macOS or Ferrow determines the actual menu bar position.",
         "Drag to reorder this list. Your desktop or Ferrow determines the actual menu bar position."},
        {"Meridune couldn\u2019t change its login item.", "Meridune couldn\u2019t change its autostart entry."},
        // The panel's footer opens whichever system monitor the desktop has.
        {"Open Activity Monitor", "Open System Monitor"},
        // One point of a layout is one logical pixel here.
        {"%lld pt", "%lld px"},
        // Linux desktops write a zero size with the digit ("0 KB", and "0 KB/s" for a rate).
        {"Zero KB", "0 KB"},
    };
    return wordings;
}

std::string lookUp(const std::string& key) {
    const std::string translated = QCoreApplication::translate("Meridune", key.c_str()).toStdString();
    if (translated != key) return translated;
    const auto& wordings = desktopWordings();
    auto found = wordings.find(key);
    return found == wordings.end() ? key : found->second;
}

// Counts the application's changes of translators (Qt tells them as a LanguageChange sent to the
// application object); what was looked up before a change is looked up again.
std::atomic<std::uint64_t> languageChanges{0};
std::atomic<bool> watchingLanguage{false};

class LanguageWatch final : public QObject {
public:
    explicit LanguageWatch(QObject* application) : QObject(application) {
        application->installEventFilter(this);
        watchingLanguage.store(true);
    }
    ~LanguageWatch() override {
        watchingLanguage.store(false);
        languageChanges.fetch_add(1);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && watched == parent()) languageChanges.fetch_add(1);
        return false;
    }
};

}  // namespace

std::string qtTranslate(const std::string& key) {
    // Without an application to tell of new translators, every key is looked up.
    if (!watchingLanguage.load()) return lookUp(key);
    // Open windows ask for the same few dozen titles at every reading; each thread keeps what it
    // looked up until the translators change. The keys are the program's own texts, a bounded
    // set; the bound is a guard.
    constexpr std::size_t mostKept = 1024;
    thread_local std::unordered_map<std::string, std::string> looked;
    thread_local std::uint64_t lookedAt = 0;
    if (const std::uint64_t changes = languageChanges.load(); changes != lookedAt) {
        looked.clear();
        lookedAt = changes;
    }
    if (auto found = looked.find(key); found != looked.end()) return found->second;
    if (looked.size() >= mostKept) looked.clear();
    return looked.emplace(key, lookUp(key)).first->second;
}

void installQtTranslator() {
    L10n::setTranslator(&qtTranslate);
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || watchingLanguage.load() || QThread::currentThread() != application->thread()) return;
    new LanguageWatch(application);
}

}  // namespace vexa
