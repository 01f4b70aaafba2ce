// What a burst of small calls to the system actions' service leaves behind in the running program:
// sends ReadMetric calls from one or more connections of this program to the process
// that owns the application's bus name, all at once, waits for every answer, then waits again and
// reads the program's resident memory. Prints the resident memory before the burst, the peak
// during it, the resident memory the given number of seconds after the last answer, and how the
// calls were answered. Compared against the program's own resident memory before the burst.
//
//   ShortcutsBurst [calls (10000)] [callers (1)] [settle-seconds (10)] [metric (cpu)]
//
//
// The CPU and network reads take two samples a second apart, so their calls wait for a second.
//
//   ShortcutsBurst oversized [megabytes (100)] [calls (1)]
//
// sends ReadMetric calls whose argument has the given size, all at once, while another caller
// keeps making small calls, and prints how the large ones were answered, the longest wait of a small call meanwhile,
// and the program's peak resident memory against its resident memory before.
//
// Benchmarks/shortcuts-burst/run starts the release program on a private session bus and runs it.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace {

const QString applicationName = QStringLiteral("vaz.uvarudorerur.vexa");

/// A field of /proc/PID/status in kilobytes ("VmRSS", "VmHWM"); 0 when the process is gone.
long statusKilobytes(uint pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const auto& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double megabytes(long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

QDBusMessage readMetric(const QString& metric) {
    auto call =
        QDBusMessage::createMethodCall(applicationName, QStringLiteral("/vaz/uvarudorerur/vexa/Shortcuts"),
                                       QStringLiteral("vaz.uvarudorerur.vexa.Shortcuts"), QStringLiteral("ReadMetric"));
    call << metric;
    return call;
}

int oversized(uint pid, int megabytesSent, int count) {
    auto small = QDBusConnection::sessionBus();
    auto large = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("oversized"));
    const long before = statusKilobytes(pid, "VmRSS");
    const long peakBefore = statusKilobytes(pid, "VmHWM");

    QElapsedTimer clock;
    clock.start();
    const auto call = readMetric(QString(megabytesSent * 1024 * 1024, QLatin1Char('x')));
    std::vector<QDBusPendingCall> pending;
    for (int i = 0; i < count; ++i) pending.push_back(large.asyncCall(call, 120'000));
    const double sent = static_cast<double>(clock.elapsed()) / 1000.0;
    const auto finished = [&] {
        return std::all_of(pending.begin(), pending.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    double answeredAfter = 0;
    qint64 longestWait = 0;
    int smallCalls = 0;
    int smallFailed = 0;
    QDeadlineTimer bound(180'000);
    // Small calls one after another until a second after the large ones were answered.
    while (!bound.hasExpired() && (answeredAfter == 0 || clock.elapsed() < answeredAfter * 1000 + 1000)) {
        QElapsedTimer wait;
        wait.start();
        const auto reply = small.call(readMetric(QStringLiteral("memory")), QDBus::Block, 60'000);
        longestWait = std::max(longestWait, wait.elapsed());
        ++smallCalls;
        if (reply.type() != QDBusMessage::ReplyMessage) ++smallFailed;
        QCoreApplication::processEvents();
        if (finished() && answeredAfter == 0) answeredAfter = static_cast<double>(clock.elapsed()) / 1000.0;
        QThread::msleep(20);
    }
    std::map<QString, int> answers;
    for (const auto& c : pending) {
        const auto reply = c.reply();
        ++answers[reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("answered") : reply.errorName()];
    }
    const long peak = statusKilobytes(pid, "VmHWM");
    QDBusConnection::disconnectFromBus(QStringLiteral("oversized"));
    std::printf(
        "%d ReadMetric call(s) with a %d MB argument (handed to the bus in %.1f s), all answered after %.1f s:\n",
        count, megabytesSent, sent, answeredAfter);
    for (const auto& [kind, n] : answers) std::printf("  %6d %s\n", n, qPrintable(kind));
    std::printf("%d small calls meanwhile, %d failed, the longest waited %lld ms\n", smallCalls, smallFailed,
                static_cast<long long>(longestWait));
    std::printf("resident memory: before %.1f MB, peak %.1f MB%s\n", megabytes(before), megabytes(peak),
                peakBefore > peak - 1024 ? " (the program's earlier peak)" : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool large = argc > 1 && std::string_view(argv[1]) == "oversized";
    if (large) {
        --argc;
        ++argv;
    }
    const int calls = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int callers = argc > 2 ? std::atoi(argv[2]) : 1;
    const int settleSeconds = argc > 3 ? std::atoi(argv[3]) : 10;
    const QString metric = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("cpu");
    if (calls <= 0 || callers <= 0 || settleSeconds < 0) {
        std::fprintf(stderr, "usage: %s [calls > 0] [callers > 0] [settle-seconds >= 0] [metric]\n", argv[0]);
        return 2;
    }

    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const auto owner = bus.interface()->servicePid(applicationName);
    if (!owner.isValid() || owner.value() == 0) {
        std::fprintf(stderr, "%s is not running on this bus\n", qPrintable(applicationName));
        return 1;
    }
    const uint pid = owner.value();
    if (large) {
        return oversized(pid, argc > 1 ? std::max(1, std::atoi(argv[1])) : 100,
                         argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
    }

    // One answered call first, so what the first reading allocates is not counted as the burst's.
    const auto probe = readMetric(metric);
    const auto first = bus.call(probe, QDBus::Block, 30'000);
    if (first.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "the first call failed: %s\n", qPrintable(first.errorName()));
        return 1;
    }
    QThread::sleep(2);
    const long before = statusKilobytes(pid, "VmRSS");

    std::vector<QDBusConnection> connections;
    for (int i = 0; i < callers; ++i) {
        connections.push_back(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("burst-%1").arg(i)));
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<QDBusPendingCall> pending;
    pending.reserve(static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) pending.push_back(connections[i % callers].asyncCall(probe, 120'000));

    long peak = before;
    QDeadlineTimer bound(180'000);
    const auto finished = [&] {
        return std::all_of(pending.begin(), pending.end(),
                           [](const QDBusPendingCall& call) { return call.isFinished(); });
    };
    while (!finished() && !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        peak = std::max(peak, statusKilobytes(pid, "VmRSS"));
    }
    const double burstSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::map<QString, int> answers;
    for (const auto& call : pending) {
        const auto reply = call.reply();
        ++answers[reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("answered") : reply.errorName()];
    }
    pending.clear();
    for (int i = 0; i < callers; ++i) QDBusConnection::disconnectFromBus(QStringLiteral("burst-%1").arg(i));
    connections.clear();

    QDeadlineTimer settle(settleSeconds * 1000);
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        peak = std::max(peak, statusKilobytes(pid, "VmRSS"));
    }
    const long after = statusKilobytes(pid, "VmRSS");

    std::printf("%d ReadMetric(\"%s\") calls from %d caller(s), answered within %.1f s:\n", calls, qPrintable(metric),
                callers, burstSeconds);
    for (const auto& [kind, count] : answers) std::printf("  %6d %s\n", count, qPrintable(kind));
    std::printf("resident memory: before %.1f MB, peak %.1f MB, %d s after %.1f MB (%+.1f MB)\n", megabytes(before),
                megabytes(peak), settleSeconds, megabytes(after), megabytes(after - before));
    std::printf("target: at most 25 MB above before, %d s after the burst\n", settleSeconds);
    return 0;
}
