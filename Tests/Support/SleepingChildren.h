#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vexa::testing {

/// Children that sleep until they are killed, which `end` or dropping them does; each is
/// reaped, so no zombie stays behind.
class SleepingChildren {
public:
    explicit SleepingChildren(int count) {
        for (int i = 0; i < count; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            if (child > 0) pids.push_back(child);
        }
    }
    ~SleepingChildren() { end(); }
    SleepingChildren(const SleepingChildren&) = delete;
    SleepingChildren& operator=(const SleepingChildren&) = delete;

    /// Kills and reaps them; their pids move to `ended`.
    void end() {
        for (std::int32_t child : pids) ::kill(child, SIGKILL);
        for (std::int32_t child : pids) ::waitpid(child, nullptr, 0);
        ended = std::exchange(pids, {});
    }

    std::vector<std::int32_t> pids;
    std::vector<std::int32_t> ended;
};

}  // namespace vexa::testing
