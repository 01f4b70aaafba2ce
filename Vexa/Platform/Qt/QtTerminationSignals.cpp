/*
 * Carries SIGTERM and SIGINT from signal context into the Qt event loop through one process-wide
 * pipe. onSignal writes to one end; the notifier made in the constructor watches the other,
 * empties it and calls terminate_. The open pipe also marks that an instance is active, so a
 * second one built meanwhile installs nothing.
 */
#include "Vexa/Platform/Qt/QtTerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace vexa {
namespace {

// One pipe per process: a signal handler can reach nothing else.
int pipeEnds[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

void onSignal(int) {
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: when the pipe is full a termination is already pending.
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QtTerminationSignals::QtTerminationSignals(std::function<void()> terminate) : terminate_(std::move(terminate)) {
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &previousTerm) != 0 || ::sigaction(SIGINT, &action, &previousInt) != 0) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    installed_ = true;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::array<char, 64> drained{};
        // Empties the pipe, so three signals caught before this turn lead to one terminate_ call.
        while (::read(pipeEnds[0], drained.data(), drained.size()) > 0) {
        }
        if (terminate_) terminate_();
    });
}

QtTerminationSignals::~QtTerminationSignals() {
    // Without this, an uninstalled object would close the active instance's pipe.
    if (!installed_) return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace vexa
