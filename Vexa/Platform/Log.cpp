/*
 * Renders log messages and hands them to one sink shared by the whole process. The mutex guards
 * the installed pointer only, not the sink's own write, which can run on several threads at once.
 */
#include "Vexa/Platform/Log.h"

#include <cstdio>
#include <mutex>

namespace vexa {

namespace {

std::mutex sinkMutex;

// Built on first use, so a logger that runs during static initialization finds it ready. Callers
// hold sinkMutex.
std::shared_ptr<LogSink>& installedSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

// Returns a copy of the pointer, so a sink replaced by setSink lives until a running write ends,
// and the sink may itself call setSink without deadlock.
std::shared_ptr<LogSink> currentSink() {
    std::lock_guard lock(sinkMutex);
    if (!installedSink()) installedSink() = std::make_shared<StderrLogSink>();
    return installedSink();
}

}  // namespace

std::string_view toRaw(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "";
}

std::string Logger::render(std::string_view format, std::initializer_list<std::string_view> arguments) {
    static constexpr std::string_view publicText = "%{public}s";
    static constexpr std::string_view privateText = "%{private}s";
    static constexpr std::string_view plainText = "%s";
    std::string out;
    out.reserve(format.size());
    auto next = arguments.begin();
    // A withheld argument is still used up, so later placeholders keep their own: "%s %{public}s"
    // with a and b gives "<private> b". Inserted text is not scanned for placeholders.
    const auto insert = [&](bool shown) {
        if (next == arguments.end()) {
            out += "<missing>";
            return;
        }
        out += shown ? *next : std::string_view("<private>");
        ++next;
    };
    std::size_t i = 0;
    while (i < format.size()) {
        const std::string_view rest = format.substr(i);
        if (rest.starts_with("%%")) {
            out += '%';
            // Both signs are passed, so "%%s" prints "%s" and takes no argument.
            i += 2;
        } else if (rest.starts_with(publicText)) {
            insert(true);
            i += publicText.size();
        } else if (rest.starts_with(privateText)) {
            insert(false);
            i += privateText.size();
        } else if (rest.starts_with(plainText)) {
            insert(false);
            i += plainText.size();
        } else {
            out += format[i++];
        }
    }
    return out;
}

void Logger::write(LogLevel level, std::string_view format, std::initializer_list<std::string_view> arguments) const {
    currentSink()->write(LogEntry{level, subsystem_, category_, render(format, arguments)});
}

void Logger::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex);
    installedSink() = std::move(sink);
}

std::string StderrLogSink::line(const LogEntry& entry) {
    return entry.subsystem + " [" + entry.category + "] " + std::string(toRaw(entry.level)) + ": " + entry.message;
}

void StderrLogSink::write(const LogEntry& entry) {
    // The newline is joined on first so that one fwrite carries the whole line and lines from
    // different threads do not mix.
    const std::string text = line(entry) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace vexa
