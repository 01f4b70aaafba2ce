// One pass of the suite link's inbox processor over an inbox of 1,000 commands from 50 senders
// outside the suite (20 each; they share one allowance, so 20 run and the rest are refused and
// acknowledged), compared with the file work the pass cannot avoid: reading and parsing the inbox
// and writing the acknowledgement document. Prints the time per command, the peak resident
// memory, how long the main thread is held when the pass runs on a worker and each command hops
// to the main thread, as in the app, and the resident memory around one pass over a flood of
// 170,000 one-command senders, before and after the freed memory is handed back as the app does;
// then the peak resident memory and the time of one pass over each of the worst inboxes just
// under the size a reader takes: the most commands that fit, all new, from one app of the suite
// or from as many senders outside the suite; and of one four times that size, which is read as a
// stream, answered and removed.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Comparison.h"
#include "OstrelLink/AckDocument.h"
#include "OstrelLink/AtomicFileWriter.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/InboxProcessor.h"
#include "OstrelLink/LinkFile.h"

using namespace ostrellink;
namespace fs = std::filesystem;

namespace {

constexpr int senders = 50;
constexpr int perSender = 20;
constexpr int commandCount = senders * perSender;
const Date now = Date(std::chrono::seconds(1740832496));

// A link tree holding the inbox, for the life of the program.
struct Tree {
    fs::path root;
    LinkPaths paths;
    std::string ackText;  // what a pass over the inbox writes

    Tree() {
        std::string pattern = (fs::temp_directory_path() / "inbox-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        paths = LinkPaths{root};
        InboxDocument inbox;
        for (int seq = 1; seq <= perSender; ++seq) {
            for (int s = 0; s < senders; ++s) {
                inbox.commands.push_back(Command{static_cast<std::uint64_t>(seq), AppID{"app-" + std::to_string(s)},
                                                 Operation::setVisible("mbi-" + std::to_string(seq), seq % 2 == 0)});
            }
        }
        AtomicFileWriter::write(inbox, paths.inbox(AppID::vexa));
        InboxProcessor processor(root, AppID::vexa);
        processor.process(now, 100.0, [](const Command&) { return "ok"; });
        ackText = *LinkFile::read(paths.ack(AppID::vexa));
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void setCounters(benchmark::State& state) {
    state.counters["per_command"] =
        benchmark::Counter(commandCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void InboxPass(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(t.paths.ack(AppID::vexa));
        InboxProcessor processor(t.root, AppID::vexa);
        state.ResumeTiming();
        const auto report = processor.process(now, 100.0, [](const Command&) { return "ok"; });
        if (report.processed + report.dropped != commandCount) state.SkipWithError("not every command was handled");
        benchmark::DoNotOptimize(report);
    }
    setCounters(state);
}

void InboxFileWork(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        const auto bytes = LinkFile::read(t.paths.inbox(AppID::vexa));
        benchmark::DoNotOptimize(nlohmann::json::parse(*bytes));
        AtomicFileWriter::writeBytes(t.ackText, t.paths.ack(AppID::vexa));
    }
    setCounters(state);
}

BENCHMARK(InboxPass);
BENCHMARK(InboxFileWork);

// The main thread of this program: runs posted tasks and keeps the longest one.
class MainLoop {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !tasks_.empty(); })) continue;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            const auto start = std::chrono::steady_clock::now();
            task();
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
        }
    }
    std::chrono::steady_clock::duration longest{};

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

void reportMainThread() {
    Tree& t = tree();
    fs::remove(t.paths.ack(AppID::vexa));
    MainLoop main;
    std::atomic<bool> finished{false};
    std::chrono::steady_clock::duration passTime{};
    std::thread worker([&] {
        InboxProcessor processor(t.root, AppID::vexa);
        const auto start = std::chrono::steady_clock::now();
        processor.process(now, 100.0, [&](const Command& command) {
            // The app's handler acts on the main thread and waits for the result there.
            std::promise<std::string> result;
            main.post([&] { result.set_value(command.op.as<Operation::SetVisible>() ? "ok" : "ignored"); });
            return result.get_future().get();
        });
        passTime = std::chrono::steady_clock::now() - start;
        finished = true;
    });
    main.runUntil([&] { return finished.load(); });
    worker.join();

    using us = std::chrono::duration<double, std::micro>;
    std::printf("\npass on a worker, each command answered on the main thread:\n");
    std::printf("  %d commands in %.2f ms (%.2f us per command); longest main-thread task %.2f us\n", commandCount,
                us(passTime).count() / 1000.0, us(passTime).count() / commandCount, us(main.longest).count());
}

// Resident memory now, from the kernel's count of pages.
double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void reportFlood() {
    std::string pattern = (fs::temp_directory_path() / "inbox-flood-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const LinkPaths paths{root};
    {
        InboxDocument inbox;
        for (int i = 0; i < 170000; ++i) {
            inbox.commands.push_back(Command{1, AppID{"sender-" + std::to_string(i)}, Operation::openPanel("mbi-cpu")});
        }
        AtomicFileWriter::write(inbox, paths.inbox(AppID::vexa));
    }
    malloc_trim(0);
    const double before = residentMiB();
    InboxProcessor processor(root, AppID::vexa);
    const auto report = processor.process(now, 100.0, [](const Command&) { return "ok"; });
    const double after = residentMiB();
    malloc_trim(0);
    const double trimmed = residentMiB();
    std::printf("\npass over 170,000 one-command senders (inbox %.1f MiB): %lld handled, %lld left for later\n",
                static_cast<double>(fs::file_size(paths.inbox(AppID::vexa))) / (1024.0 * 1024.0),
                static_cast<long long>(report.processed + report.dropped),
                static_cast<long long>(report.postponed + report.heldBack));
    std::printf("  acknowledgements %.2f MiB; resident %.1f MiB before, %.1f MiB after, %.1f MiB once handed back\n",
                static_cast<double>(fs::file_size(paths.ack(AppID::vexa))) / (1024.0 * 1024.0), before, after, trimmed);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// Peak resident memory since the last reset, and the reset (the kernel's high-water mark).
double peakMiB() {
    double kib = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
        }
        std::fclose(status);
    }
    return kib / 1024.0;
}
bool resetPeak() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool done = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && done;
}

// Writes an inbox of the smallest commands, as many as fit under the read limit, straight as
// text (building it as a document would cost more than the pass it measures).
void writeWorstInbox(const LinkPaths& paths, bool oneSender, std::size_t limit) {
    std::string text = R"({"schema":1,"commands":[)";
    for (std::uint64_t i = 0;; ++i) {
        const std::string from = oneSender ? "ferrow" : std::to_string(i);
        const std::string seq = oneSender ? std::to_string(i + 1) : "1";
        std::string command = R"({"from":")" + from + R"(","op":"x","seq":)" + seq + "}";
        if (text.size() + command.size() + 3 > limit) break;
        if (i > 0) text += ',';
        text += command;
    }
    text += "]}";
    AtomicFileWriter::writeBytes(text, paths.inbox(AppID::vexa));
}

void reportWorstInboxes() {
    const struct {
        bool oneSender;
        std::size_t size;
    } inboxes[] = {{true, LinkFile::maximumDocumentSize - 64},
                   {false, LinkFile::maximumDocumentSize - 64},
                   {true, 4 * LinkFile::maximumDocumentSize}};
    for (const auto [oneSender, size] : inboxes) {
        std::string pattern = (fs::temp_directory_path() / "inbox-worst-XXXXXX").string();
        const fs::path root = ::mkdtemp(pattern.data());
        const LinkPaths paths{root};
        writeWorstInbox(paths, oneSender, size);
        malloc_trim(0);
        const double idle = residentMiB();
        const bool reset = resetPeak();
        InboxProcessor processor(root, AppID::vexa);
        const auto start = std::chrono::steady_clock::now();
        const auto report = processor.process(now, 100.0, [](const Command&) { return "ignored"; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double peak = peakMiB();
        std::printf("\nworst inbox, %s (%.1f MiB): %lld run, %lld refused, %lld left for later\n",
                    oneSender ? "one app of the suite" : "one command per sender outside the suite",
                    static_cast<double>(size) / (1024.0 * 1024.0), static_cast<long long>(report.processed),
                    static_cast<long long>(report.dropped + report.refused),
                    static_cast<long long>(report.postponed + report.heldBack));
        std::printf("  pass %.2f s; resident %.1f MiB before, peak %.1f MiB (+%.1f MiB)%s\n", seconds, idle, peak,
                    peak - idle, reset ? "" : " (peak not reset: since the program started)");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tree();
    const int status = vexa::bench::runComparisons(argc, argv, {{"InboxPass", "InboxFileWork"}},
                                                   {"inbox pass vs its file work", "file work", nullptr});
    if (status != 0) return status;
    reportMainThread();
    reportFlood();
    reportWorstInboxes();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
