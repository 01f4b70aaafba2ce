// Meridune's entry point: one running instance per session, around the application delegate.
#include <QApplication>
#include <QDBusConnection>
#include <memory>
#include <string>
#include <vector>

#include "Vexa/App/AppDelegate.h"
#include "Vexa/App/Program.h"
#include "Vexa/App/QtAppPlatform.h"
#include "Vexa/Platform/Linux/JournalLogSink.h"
#include "Vexa/Platform/Log.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/QtSingleInstance.h"

int main(int argc, char** argv) {
    using namespace vexa;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Meridune"));
    QApplication::setDesktopFileName(QStringLiteral("vaz.uvarudorerur.vexa"));
    // The tray items are the application; closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtTranslator();
    Logger::setSink(std::make_shared<JournalLogSink>());

    const std::vector<std::string> arguments(argv, argv + argc);
    // The platform makes its objects when the delegate first asks, so a start that only hands its
    // URLs to the running instance touches nothing else.
    QtAppPlatform platform(arguments);
    const auto delegate = std::make_shared<AppDelegate>(platform);
    QtSingleInstance instance(QDBusConnection::sessionBus(), QStringLiteral("vaz.uvarudorerur.vexa"));
    return runProgram(arguments, *delegate, instance);
}
