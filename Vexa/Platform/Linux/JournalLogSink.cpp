/*
 * Sends each log entry to the systemd journal as separate fields and falls back to one line of
 * text when the send reports an error. Both routes are replaceable functions, with the journal and
 * stderr as defaults.
 */
#include "Vexa/Platform/Linux/JournalLogSink.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <cerrno>
#include <cstdio>

namespace vexa {

namespace {

// Lower numbers are more severe in syslog. A value outside the enumeration counts as info.
int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return 7;
        case LogLevel::info: return 6;
        case LogLevel::notice: return 5;
        case LogLevel::error: return 3;
        case LogLevel::fault: return 2;
    }
    return 6;
}

void writeToStderr(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

JournalLogSink::JournalLogSink() : JournalLogSink(&JournalLogSink::sendToJournal, &writeToStderr) {}

JournalLogSink::JournalLogSink(Send send, Fallback fallback) : send_(std::move(send)), fallback_(std::move(fallback)) {}

std::vector<std::string> JournalLogSink::fields(const LogEntry& entry) {
    return {
        "MESSAGE=" + entry.message,
        "PRIORITY=" + std::to_string(syslogPriority(entry.level)),
        "SUBSYSTEM=" + entry.subsystem,
        "CATEGORY=" + entry.category,
    };
}

int JournalLogSink::sendToJournal(const std::vector<std::string>& fields) {
    // The library reports success when the journal's socket does not exist (it drops the entry
    // on purpose), so that case is looked for first.
    struct stat info {};
    // Any negative result makes `write` use the fallback, so a failed lookup is passed on as a
    // negated error number.
    if (::stat(journalSocket, &info) != 0) return -errno;
    if (!S_ISSOCK(info.st_mode)) return -ENOTSOCK;
    std::vector<iovec> vector;
    vector.reserve(fields.size());
    // The vectors only point into the strings of `fields`, which must outlive the send. The cast
    // is needed because iovec has no const form; the journal call only reads the data.
    for (const auto& field : fields) vector.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    return sd_journal_sendv(vector.data(), static_cast<int>(vector.size()));
}

void JournalLogSink::write(const LogEntry& entry) {
    // An empty `send_` goes straight to the fallback; with both functions empty the entry is
    // dropped.
    if (send_ && send_(fields(entry)) >= 0) return;
    if (fallback_) fallback_(StderrLogSink::line(entry));
}

}  // namespace vexa
