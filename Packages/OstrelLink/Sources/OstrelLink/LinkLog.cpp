#include "OstrelLink/LinkLog.h"

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <cstdio>
#include <mutex>

namespace ostrellink::LinkLog {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink;
    return sink;
}

const char* levelName(Level level) { return level == Level::error ? "error" : "info"; }

// The journal library drops an entry and reports success when the journal's socket is missing,
// so the socket is looked for first.
bool journalListens() {
    struct stat info {};
    return ::stat("/run/systemd/journal/socket", &info) == 0 && S_ISSOCK(info.st_mode);
}

void writeToJournal(const Record& record) {
    const int priority = record.level == Level::error ? LOG_ERR : LOG_INFO;
    const int result =
        !journalListens() ? -1
                          : sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d", priority,
                                            "SUBSYSTEM=%s", subsystem, "CATEGORY=%s", record.category.c_str(), nullptr);
    // No journal to take it (a container, a bare session): the line still goes somewhere.
    if (result < 0) {
        std::fprintf(stderr, "%s [%s] %s: %s\n", subsystem, record.category.c_str(), levelName(record.level),
                     record.message.c_str());
    }
}

}  // namespace

std::string bounded(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    static constexpr std::string_view ellipsis = "\u2026";
    if (limit < ellipsis.size()) return {};
    std::size_t end = limit - ellipsis.size();
    // Not inside a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + std::string(ellipsis);
}

void write(const char* category, Level level, const std::string& message) {
    const Record record{category, level, bounded(message)};
    Sink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(record);
    } else {
        writeToJournal(record);
    }
}

Sink replaceSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    std::swap(sink, currentSink());
    return sink;
}

}  // namespace ostrellink::LinkLog
