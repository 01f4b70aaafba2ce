// Meridune's entry point: one running instance per session, around the application delegate; or,
// as "meridune shortcut …", a command that runs one system action in that instance; or the usage,
// the version, or a complaint about an argument, before anything touches the display or the bus.
#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/App/AppDelegate.h"
#include "Vexa/App/CommandLine.h"
#include "Vexa/App/Program.h"
#include "Vexa/App/QtAppPlatform.h"
#include "Vexa/App/ShortcutCommand.h"
#include "Vexa/App/VexaIntentHost.h"
#include "Vexa/Link/LinkService.h"
#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Linux/JournalLogSink.h"
#include "Vexa/Platform/Log.h"
#include "Vexa/Platform/Qt/DBusIntentService.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/QtMainQueue.h"
#include "Vexa/Platform/Qt/QtSingleInstance.h"
#include "Vexa/Settings/Views/AboutSettingsView.h"

int main(int argc, char** argv) {
    using namespace vexa;
    const QString identifier = QStringLiteral("vaz.uvarudorerur.vexa");

    if (argc >= 2 && std::string_view(argv[1]) == "shortcut") {
        // A command-line run: no display, no tray, only the session bus.
        QCoreApplication command(argc, argv);
        DBusIntentService::registerTypes();  // before the bus's thread starts
        installQtTranslator();
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        return static_cast<int>(
            runShortcutCommand(arguments, QDBusConnection::sessionBus(), identifier, std::cout, std::cerr));
    }

    switch (const auto request = CommandLineRequest::read({argv, argv + argc}); request.kind) {
        case CommandLineRequest::Kind::help: std::cout << programUsage(); return 0;
        case CommandLineRequest::Kind::version:
            std::cout << "Meridune " << versionLine(BundleInfo::main()) << "\n";
            return 0;
        case CommandLineRequest::Kind::invalid:
            std::cerr << "meridune: " << request.problem << "\n" << usageHint() << "\n";
            return 2;
        case CommandLineRequest::Kind::run:
            // What the run leaves out is named; the run goes on without it.
            for (const auto& line : request.ignored) std::cerr << "meridune: " << line << "\n";
            break;
    }

    // A Wayland session runs the program through Xwayland, where one is there: the tray's icon
    // windows, the panel's placement under its item and the panel ink's reading of the desktop
    // need X11. An explicit QT_QPA_PLATFORM still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The windows repaint a few small readings every few seconds. Through shared memory each
    // repaint first waits for the X server to be done with the last one, a round trip that wakes
    // the toolkit's event thread too; sent in the request itself, such small images cost less.
    // An explicit QT_XCB_NO_MITSHM still wins. The toolkit reads it as it connects; the programs
    // this one starts do not inherit it.
    const bool sharedMemoryChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!sharedMemoryChosen) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    if (!sharedMemoryChosen) qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("Meridune"));
    QApplication::setDesktopFileName(identifier);
    // The tray items are the application; closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    DBusIntentService::registerTypes();  // before the bus's thread starts
    installQtTranslator();
    Logger::setSink(std::make_shared<JournalLogSink>());

    // Without the options Qt took for itself.
    const std::vector<std::string> arguments(argv, argv + argc);
    int status = 0;
    {
        // The platform makes its objects when the delegate first asks, so a start that only hands its
        // URLs to the running instance touches nothing else.
        QtAppPlatform platform(arguments);
        const auto delegate = std::make_shared<AppDelegate>(platform);

        // The system actions are served before the instance claims the application's name: a call that
        // made the bus start this process is delivered as soon as the name is owned, and waits there
        // for the delegate while launch goes on.
        QtMainQueue mainQueue;
        VexaIntentHost intents(mainQueue, "Meridune");
        DBusIntentService shortcuts(QDBusConnection::sessionBus(), intents);
        shortcuts.start();

        QtSingleInstance instance(QDBusConnection::sessionBus(), identifier);
        status = runProgram(arguments, *delegate, instance);
    }
    // Everything is saved by now. A link thread still held up by another program's files may use
    // the link library's process-wide state, which the static destructors would take from under it.
    if (LinkService::leftAThreadRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
