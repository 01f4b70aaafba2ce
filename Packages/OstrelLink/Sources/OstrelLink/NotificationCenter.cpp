#include "OstrelLink/NotificationCenter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "OstrelLink/LinkLog.h"

namespace ostrellink {

namespace {

constexpr const char* signalPath = "/rid/ozidivezudid/ivuz/avavazi";
constexpr const char* signalInterface = "rid.ozidivezudid.ivuz";
constexpr const char* signalMember = "avavazi";
// Any sender, any path: peers of the suite may post from wherever they like.
constexpr const char* signalMatch = "type='signal',interface='rid.ozidivezudid.ivuz',member='avavazi'";

std::string describe(int negativeErrno) { return std::error_code(-negativeErrno, std::generic_category()).message(); }

// The link's own connection to the session bus. sd-bus connections are not thread-safe, so
// every call on it holds busMutex_; a thread of its own waits for incoming signals without the
// lock, and hands them to observers after releasing it, so an observer may call back in.
class SessionBusCenter final : public NotificationCenter {
public:
    SessionBusCenter() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), creator_(::getpid()) {}

    ~SessionBusCenter() override {
        stopping_ = true;
        wakeLoop();
        if (loop_.joinable()) {
            // In a child made by fork the loop thread was not copied: there is nothing to join.
            if (::getpid() == creator_) {
                loop_.join();
            } else {
                loop_.detach();
            }
        }
        std::lock_guard lock(busMutex_);
        disconnectLocked();
        if (wake_ >= 0) ::close(wake_);
    }

    void post(const std::string& object) override {
        std::lock_guard lock(busMutex_);
        if (!connectLocked()) return;
        int r = sd_bus_emit_signal(bus_, signalPath, signalInterface, signalMember, "s", object.c_str());
        // Out of the process now, not whenever the connection is next used.
        if (r >= 0) r = sd_bus_flush(bus_);
        if (r < 0) {
            LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error,
                           "Could not post the change notification: " + describe(r));
            if (sd_bus_is_open(bus_) <= 0) disconnectLocked();
        }
        // Signals read while flushing wait in the connection's queue; the loop picks them up.
        wakeLoop();
    }

    std::uint64_t addObserver(std::optional<std::string> object, Delivery delivery) override {
        std::uint64_t token;
        {
            std::lock_guard lock(observersMutex_);
            token = nextToken_++;
            observers_.emplace(token, std::make_shared<Observer>(Observer{std::move(object), std::move(delivery)}));
        }
        {
            std::lock_guard lock(busMutex_);
            wanted_ = true;
            connectLocked();
            if (!loop_.joinable()) loop_ = std::thread([this] { run(); });
        }
        wakeLoop();
        return token;
    }

    void removeObserver(std::uint64_t token) override {
        std::lock_guard lock(observersMutex_);
        observers_.erase(token);
    }

private:
    struct Observer {
        std::optional<std::string> object;
        Delivery delivery;
    };

    // Connects when not connected, and listens when an observer wants it; false when the bus
    // cannot be reached (logged once until a connection succeeds again).
    bool connectLocked() {
        if (bus_ && owner_ != ::getpid()) {
            // A connection made before fork belongs to the parent; the child makes its own.
            bus_ = nullptr;
            match_ = nullptr;
        }
        if (!bus_) {
            sd_bus* bus = nullptr;
            const int r = sd_bus_open_user_with_description(&bus, "ostrellink");
            if (r < 0) {
                if (!unavailableLogged_) {
                    LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error,
                                   "Session bus unavailable for the change notification: " + describe(r));
                    unavailableLogged_ = true;
                }
                return false;
            }
            bus_ = bus;
            owner_ = ::getpid();
            unavailableLogged_ = false;
        }
        if (wanted_ && !match_) {
            // Synchronous, so that a notification posted after addObserver returns is seen.
            const int r = sd_bus_add_match(bus_, &match_, signalMatch, &SessionBusCenter::onSignal, this);
            if (r < 0) {
                LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error,
                               "Could not listen for the change notification: " + describe(r));
                match_ = nullptr;
            }
        }
        return true;
    }

    void disconnectLocked() {
        if (!bus_ || owner_ != ::getpid()) return;
        match_ = sd_bus_slot_unref(match_);
        bus_ = sd_bus_flush_close_unref(bus_);
    }

    static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* center = static_cast<SessionBusCenter*>(userdata);
        char type = 0;
        const char* contents = nullptr;
        std::optional<std::string> object;
        // Only a string first argument is an object; anything else is delivered as none.
        if (sd_bus_message_peek_type(message, &type, &contents) > 0 && type == SD_BUS_TYPE_STRING) {
            const char* text = nullptr;
            if (sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &text) > 0 && text) object = text;
        }
        center->received_.push_back(std::move(object));  // under busMutex_: sd_bus_process holds it
        return 0;
    }

    void run() {
        while (!stopping_) {
            std::vector<std::optional<std::string>> received;
            pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
            int timeout = -1;
            {
                std::lock_guard lock(busMutex_);
                if (bus_) {
                    int r;
                    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
                    }
                    if (r < 0) {
                        LinkLog::write(LinkLog::linkCategory, LinkLog::Level::error,
                                       "Lost the session bus for the change notification: " + describe(r));
                        disconnectLocked();
                    } else {
                        fds[1] = {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0};
                        timeout = pollTimeout();
                    }
                }
                received.swap(received_);
            }
            deliver(received);
            if (stopping_) break;
            ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
            std::uint64_t drained;
            while (::read(wake_, &drained, sizeof drained) > 0) {
            }
        }
    }

    // Milliseconds until the connection's next timeout (under busMutex_); -1 for none.
    int pollTimeout() {
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) < 0 || until == UINT64_MAX) return -1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUsec =
            static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        if (until <= nowUsec) return 0;
        return static_cast<int>(std::min<std::uint64_t>((until - nowUsec + 999) / 1000, 60000));
    }

    void deliver(const std::vector<std::optional<std::string>>& received) {
        if (received.empty()) return;
        std::vector<std::shared_ptr<Observer>> observers;
        {
            std::lock_guard lock(observersMutex_);
            for (const auto& [token, observer] : observers_) observers.push_back(observer);
        }
        for (const auto& object : received) {
            for (const auto& observer : observers) {
                if (observer->object && observer->object != object) continue;
                observer->delivery(object);
            }
        }
    }

    void wakeLoop() {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        // Only fails when the counter is already full, and then the loop is awake anyway.
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    std::mutex busMutex_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    pid_t owner_ = 0;
    bool wanted_ = false;
    bool unavailableLogged_ = false;
    std::vector<std::optional<std::string>> received_;

    std::mutex observersMutex_;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers_;
    std::uint64_t nextToken_ = 1;

    const int wake_;
    const pid_t creator_;
    std::atomic<bool> stopping_{false};
    std::thread loop_;
};

}  // namespace

std::shared_ptr<NotificationCenter> NotificationCenter::makeSessionBus() {
    return std::make_shared<SessionBusCenter>();
}

std::shared_ptr<NotificationCenter> NotificationCenter::sessionBus() {
    static const std::shared_ptr<NotificationCenter> center = makeSessionBus();
    return center;
}

}  // namespace ostrellink
