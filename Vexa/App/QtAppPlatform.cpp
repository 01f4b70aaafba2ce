/*
 * Supplies the application with its desktop services on Qt and Linux. Services that are kept live
 * in members, are made on first request and are the same object on later calls, while
 * environments, factories and the settings window are put together anew each time. The sampling
 * and link environments each get a queue of their own but share one main poster, so both hand
 * their results to the same place.
 */
#include "Vexa/App/QtAppPlatform.h"

#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QWidget>

#include <cstdlib>

#include "OstrelLink/LinkTimer.h"
#include "OstrelLink/NotificationCenter.h"
#include "Vexa/App/AppSettingsWindow.h"
#include "Vexa/App/LiveSampling.h"
#include "Vexa/Panels/Views/PanelContentView.h"
#include "Vexa/Platform/Linux/LinuxLoginItemService.h"
#include "Vexa/Platform/Qt/DBusUserNotifier.h"
#include "Vexa/Platform/Qt/QSettingsDefaults.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/QtLifecycle.h"
#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Platform/Qt/QtMainPoster.h"
#include "Vexa/Platform/Qt/QtPanelHost.h"
#include "Vexa/Platform/Qt/QtPowerState.h"
#include "Vexa/Platform/Qt/QtScreens.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Platform/Qt/QtWorkspace.h"
#include "Vexa/Platform/Qt/X11HotKeyBackend.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/Updates/FeedUpdaterModule.h"

namespace vexa {

namespace {

// Each facility is made when first asked for and then kept.
template <typename T, typename Make>
T& once(std::unique_ptr<T>& slot, Make make) {
    // Nothing locks the slot, so requests have to come from one thread. No code here empties or
    // refills a slot, so a returned reference holds as long as this platform object does.
    if (!slot) slot = make();
    return *slot;
}

}  // namespace

QtAppPlatform::QtAppPlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)), locale_(systemLocale()) {}

QtAppPlatform::~QtAppPlatform() = default;

const char* QtAppPlatform::environment(const char* name) { return std::getenv(name); }
const Clock& QtAppPlatform::clock() { return Clock::system(); }
const BundleInfo& QtAppPlatform::bundle() { return BundleInfo::main(); }
StatusItemController::ImageMaker QtAppPlatform::imageMaker() { return statusDrawingImage; }

Defaults& QtAppPlatform::defaults() {
    return once(defaults_, [] { return std::make_unique<QSettingsDefaults>(); });
}
StatusBar& QtAppPlatform::statusBar() {
    return once(statusBar_, [] { return std::make_unique<QtStatusBar>(); });
}
LoginItemService& QtAppPlatform::loginItems() {
    return once(loginItems_,
                [] { return std::unique_ptr<LoginItemService>(LinuxLoginItemService::forCurrentProcess()); });
}
MainPoster& QtAppPlatform::mainPoster() {
    // Kept in a shared pointer, which once() does not take, because the scheduler and link
    // environments hold the poster too and may need it after this object is gone.
    if (!mainPoster_) mainPoster_ = std::make_shared<QtMainPoster>();
    return *mainPoster_;
}
PanelHost& QtAppPlatform::panelHost() {
    return once(panelHost_, [] { return std::make_unique<QtPanelHost>(); });
}
const Screens& QtAppPlatform::screens() {
    return once(screens_, [] { return std::make_unique<QtScreens>(); });
}
HotKeyBackend& QtAppPlatform::hotKeys() {
    return once(hotKeys_, [] { return std::make_unique<X11HotKeyBackend>(); });
}
std::shared_ptr<UserNotifier> QtAppPlatform::notifier() {
    // Callers get a share in the notifier, so it lives on while any of them still holds it.
    if (!notifier_) notifier_ = std::make_shared<DBusUserNotifier>(QDBusConnection::sessionBus());
    return notifier_;
}
Lifecycle& QtAppPlatform::lifecycle() {
    return once(lifecycle_, [] {
        return std::make_unique<QtLifecycle>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    });
}
PowerState& QtAppPlatform::powerState() {
    return once(powerState_, [] { return std::make_unique<QtPowerState>(QDBusConnection::systemBus()); });
}

UpdaterFactory QtAppPlatform::updaterFactory() {
    const auto& info = bundle();
    FeedUpdaterModuleSettings settings;
    settings.feedURL = QString::fromStdString(info.updateFeedURL.value_or(""));
    settings.publicKey = QString::fromStdString(info.updatePublicKey.value_or(""));
    settings.applicationID = QStringLiteral("vaz.uvarudorerur.vexa");
    // A bundle that names no version is reported to the updater module as version "0".
    settings.runningVersion = QString::fromStdString(info.shortVersion.value_or("0"));
    settings.translator = &qtTranslate;
    // The module's path is worked out from the program's own directory, which Qt can tell only
    // once the application object exists.
    return feedUpdaterModuleFactory(feedUpdaterModulePath(QCoreApplication::applicationDirPath()), settings);
}

Workspace& QtAppPlatform::workspace() {
    return once(workspace_, [] { return std::make_unique<QtWorkspace>(); });
}

PanelController::ContentFactory QtAppPlatform::panelContent() {
    // Asking for the content also makes the workspace if nothing has used it yet.
    return PanelContentView::factory(locale_, workspace());
}

SchedulerEnvironment QtAppPlatform::schedulerEnvironment() {
    // Called only for its effect of filling mainPoster_. Without it, a scheduler set up before
    // anything else had used the poster would be given a null pointer.
    mainPoster();
    return liveSchedulerEnvironment(mainPoster_);
}

LinkServiceEnvironment QtAppPlatform::linkEnvironment() {
    // Needed for the same reason as in schedulerEnvironment: the member itself is copied below and
    // has to be filled by then.
    mainPoster();
    LinkServiceEnvironment environment;
    // Separate from the metrics queue, so link work does not wait behind a sample and a sample
    // does not wait behind link work.
    environment.queue = std::make_shared<ThreadSerialQueue>("vaz.uvarudorerur.vexa.link");
    environment.mainPoster = mainPoster_;
    // Points at the process-wide clock without owning it, as systemClock does in LiveSampling.cpp,
    // so letting go of the environment never deletes the clock.
    environment.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &Clock::system());
    // The link's own session-bus connection, served on its own thread, never on this one.
    environment.notifications = ostrellink::NotificationCenter::sessionBus();
    environment.timer = ostrellink::LinkTimer::utility();
    environment.variables = ostrellink::processEnvironment();
    environment.version = bundle().shortVersion;
    // The cast fixes the width at 32 bits, whatever size the system gives pid_t.
    environment.pid = static_cast<std::int32_t>(::getpid());
    return environment;
}

std::unique_ptr<AppWindow> QtAppPlatform::makeSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session,
                                                             std::function<void()> showSettings) {
    // The session pointer and the callback are moved into the window, and the caller owns the
    // window. The workspace is the same one that the panels' content is given.
    return std::make_unique<AppSettingsWindow>(std::move(session), workspace(), bundle(), std::move(showSettings));
}

void QtAppPlatform::activate() {
    // Without a settings window there is nothing to bring forward but an open panel.
    if (auto* window = QApplication::activeWindow()) {
        // raise() changes only the stacking order; the keyboard focus has to be asked for
        // separately.
        window->raise();
        window->activateWindow();
    }
}

}  // namespace vexa
