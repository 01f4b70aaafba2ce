#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "OstrelLink/LinkNotifier.h"

extern char** environ;

using namespace ostrellink;

namespace {

constexpr auto patience = std::chrono::seconds(20);  // only ever reached when something is broken

// What a strict peer of the suite sees: the signal with this exact path, interface, member and
// a string argument.
struct StrictPeer {
    sd_bus* bus = nullptr;
    std::optional<std::string> argument;

    StrictPeer() {
        EXPECT_GE(sd_bus_open_user(&bus), 0);
        EXPECT_GE(sd_bus_add_match(bus, nullptr,
                                   "type='signal',path='/rid/ozidivezudid/ivuz/avavazi',"
                                   "interface='rid.ozidivezudid.ivuz',member='avavazi'",
                                   &StrictPeer::onSignal, this),
                  0);
    }
    ~StrictPeer() { sd_bus_flush_close_unref(bus); }

    static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* peer = static_cast<StrictPeer*>(userdata);
        const char* text = nullptr;
        if (std::string(sd_bus_message_get_signature(message, 1)) == "s" &&
            sd_bus_message_read(message, "s", &text) >= 0) {
            peer->argument = text;
        }
        return 0;
    }

    bool waitForSignal() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!argument && std::chrono::steady_clock::now() < deadline) {
            if (sd_bus_process(bus, nullptr) > 0) continue;
            sd_bus_wait(bus, 100000);
        }
        return argument.has_value();
    }
};

// Runs dbus-send, a sender outside this library, to completion.
void sendWithDbusSend(const char* argument) {
    const char* argv[] = {
        "dbus-send", "--session", "--type=signal", "/rid/ozidivezudid/ivuz/avavazi", "rid.ozidivezudid.ivuz.avavazi",
        argument,    nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawnp(&child, "dbus-send", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argument;
}

}  // namespace

// The real signal, from one process to another, on the private bus the test runs under.
TEST(SessionBusNotification, TravelsBetweenProcessesInTheSuitesForm) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (dbus-run-session)";

    // The posting process is made before this one starts any thread, and waits for the word.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t poster = ::fork();
    ASSERT_GE(poster, 0);
    if (poster == 0) {
        ::close(go[1]);
        char word;
        if (::read(go[0], &word, 1) != 1) ::_exit(3);
        const auto center = NotificationCenter::makeSessionBus();
        LinkNotifier::post(AppID::ferrow, *center);
        ::_exit(0);
    }
    ::close(go[0]);

    StrictPeer peer;
    std::mutex mutex;
    std::condition_variable called;
    std::vector<std::string> senders;
    const auto observation = LinkNotifier::observe(
        std::nullopt, AppID::vexa,
        [&](const AppID& sender) {
            std::lock_guard lock(mutex);
            senders.push_back(sender.rawValue);
            called.notify_all();
        },
        NotificationCenter::makeSessionBus(), LinkTimer::utility());
    const auto waitForCalls = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, patience, [&] { return senders.size() >= count; });
    };

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(poster, &status, 0), poster);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(peer.waitForSignal());
    EXPECT_EQ(peer.argument, "ferrow");
    ASSERT_TRUE(waitForCalls(1));

    // A peer outside this library: an argument that is not a string and this app's own
    // identifier are dropped, and the next one arrives.
    sendWithDbusSend("int32:7");
    sendWithDbusSend("string:vexa");
    sendWithDbusSend("string:prisel");
    ASSERT_TRUE(waitForCalls(2));
    std::lock_guard lock(mutex);
    EXPECT_EQ(senders, (std::vector<std::string>{"ferrow", "prisel"}));
}
