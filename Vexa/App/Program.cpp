#include "Vexa/App/Program.h"

#include <QApplication>
#include <cstdio>

#include "Vexa/App/ApplicationDelegate.h"
#include "Vexa/App/LaunchArguments.h"
#include "Vexa/Platform/Qt/QtTerminationSignals.h"
#include "Vexa/Platform/SingleInstance.h"

namespace vexa {

int runProgram(const std::vector<std::string>& arguments, ApplicationDelegate& delegate, SingleInstance& instance) {
    bool launched = false;
    bool terminated = false;
    const auto terminate = [&] {
        if (!launched || terminated) return;
        terminated = true;
        delegate.applicationWillTerminate();
    };
    QtTerminationSignals signals_([&] {
        terminate();
        QCoreApplication::exit(0);
    });
    // A quit from anywhere else (the session ending, a menu) stops everything the same way.
    const auto quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, terminate);

    instance.setHandlers(
        [&](const std::vector<std::string>& urls) {
            // Whatever another program sends, only the app's own URLs are handed on.
            std::vector<std::string> withProgram{std::string()};
            withProgram.insert(withProgram.end(), urls.begin(), urls.end());
            if (const auto own = appURLs(withProgram); !own.empty()) delegate.applicationOpenURLs(own);
        },
        [&] { delegate.applicationShouldHandleReopen(false); });
    // The session bus is the session: once it is gone nothing can reach this instance any more, and
    // an instance the bus started would otherwise outlive its session.
    instance.setSessionEndHandler([&] {
        std::fprintf(stderr, "meridune: the session bus went away: quitting\n");
        terminate();
        QCoreApplication::exit(0);
    });

    const auto urls = appURLs(arguments);
    instance.start(urls, [&](SingleInstance::Role role) {
        switch (role) {
            case SingleInstance::Role::alone:
                std::fprintf(stderr,
                             "meridune: no session bus: this start cannot tell whether Meridune already runs, and "
                             "later starts cannot reach this one\n");
                [[fallthrough]];
            case SingleInstance::Role::running:
                launched = true;
                if (!urls.empty()) delegate.applicationOpenURLs(urls);
                delegate.applicationDidFinishLaunching();
                break;
            case SingleInstance::Role::forwarded: QCoreApplication::exit(0); break;
            case SingleInstance::Role::failed:
                std::fprintf(stderr, "meridune: Meridune is already running but did not answer\n");
                QCoreApplication::exit(1);
                break;
            case SingleInstance::Role::busLost:
                std::fprintf(stderr,
                             "meridune: the session bus went away before the running Meridune could be asked: "
                             "nothing was handed over\n");
                QCoreApplication::exit(1);
                break;
        }
    });

    const int status = QCoreApplication::exec();
    QObject::disconnect(quitting);
    terminate();
    return status;
}

}  // namespace vexa
