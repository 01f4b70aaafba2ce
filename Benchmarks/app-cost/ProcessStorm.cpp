// A burst of processes for Benchmarks/app-cost/states: starts N sleeping children, prints
// "ready" once they all exist, and on SIGTERM or SIGINT ends them all, waits for them and exits.
//   meridune-process-storm N

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s N\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // Blocked before forking, so the children inherit the mask and only the parent takes them.
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    std::vector<pid_t> children;
    children.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (long i = 0; i < count; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            for (;;) ::pause();
        }
        if (child < 0) {
            std::perror("fork");
            break;
        }
        children.push_back(child);
    }
    std::printf("ready %zu\n", children.size());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    return 0;
}
