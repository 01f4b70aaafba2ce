#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vexa {

enum class LogLevel { debug, info, notice, error, fault };

/// One message as it is handed to the log.
struct LogEntry {
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

/// Where the process's log entries go. Entries may arrive from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) = 0;
};

/// Writes messages under one subsystem and category. A message is a format whose "%{public}s"
/// placeholders show their argument; "%s" and "%{private}s" show "<private>", so a value that
/// may identify the user never reaches the log unless the message says it may; "%%" is a percent
/// sign. Arguments beyond the placeholders are ignored; placeholders beyond the arguments show
/// "<missing>".
class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

    template <typename... Args>
    void debug(std::string_view format, const Args&... args) const {
        write(LogLevel::debug, format, {std::string_view(args)...});
    }
    template <typename... Args>
    void info(std::string_view format, const Args&... args) const {
        write(LogLevel::info, format, {std::string_view(args)...});
    }
    template <typename... Args>
    void notice(std::string_view format, const Args&... args) const {
        write(LogLevel::notice, format, {std::string_view(args)...});
    }
    template <typename... Args>
    void error(std::string_view format, const Args&... args) const {
        write(LogLevel::error, format, {std::string_view(args)...});
    }
    template <typename... Args>
    void fault(std::string_view format, const Args&... args) const {
        write(LogLevel::fault, format, {std::string_view(args)...});
    }

    void write(LogLevel level, std::string_view format, std::initializer_list<std::string_view> arguments) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    /// The message a format and its arguments give, private arguments withheld.
    static std::string render(std::string_view format, std::initializer_list<std::string_view> arguments);

    /// Installs the process's sink; none restores the default, which writes lines to stderr.
    static void setSink(std::shared_ptr<LogSink> sink);

private:
    std::string subsystem_;
    std::string category_;
};

/// One line per entry on stderr: "<subsystem> [<category>] <level>: <message>".
class StderrLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) override;
    static std::string line(const LogEntry& entry);
};

std::string_view toRaw(LogLevel level);

}  // namespace vexa
