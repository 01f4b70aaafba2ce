// A StatusNotifierItem host of our own for the panel end-to-end test: it takes the watcher's name on
// the session bus, waits until the program's first item is shown, then clicks it as a panel does,
// through Activate(X, Y) with the click's position in the X server's pixels, and stays until it is
// ended (an item whose host goes away is taken off the panel).
//
//   meridune-sni-host X Y      prints "activated SERVICE" once the call was answered
#include <QCoreApplication>
#include <QVariant>
#include <cstdio>
#include <cstdlib>

#include "Tests/Support/QtStatusNotifierTestHost.h"

using vexa::testing::QtStatusNotifierTestHost;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    QtStatusNotifierTestHost host;
    if (!host.isWatching()) {
        std::fprintf(stderr, "the watcher's name is taken\n");
        return 1;
    }
    auto shown = [&] {
        return !host.registeredItems().isEmpty() &&
               host.property(host.registeredItems().front(), QStringLiteral("Status")).toString() ==
                   QStringLiteral("Active");
    };
    for (int tries = 0; tries < 6 && !shown(); ++tries) QtStatusNotifierTestHost::waitFor(shown);
    if (!shown()) {
        std::fprintf(stderr, "no item was shown\n");
        return 1;
    }
    const QString service = host.registeredItems().front();
    if (!host.call(service, QStringLiteral("Activate"), {x, y})) {
        std::fprintf(stderr, "Activate failed\n");
        return 1;
    }
    std::printf("activated %s\n", qPrintable(service));
    std::fflush(stdout);
    return application.exec();
}
