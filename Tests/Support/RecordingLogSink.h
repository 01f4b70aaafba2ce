#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Vexa/Platform/Log.h"

namespace vexa::testing {

/// Keeps every log entry; installed as the process's sink for the life of the object.
class RecordingLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

/// Routes the process's log to a recording sink until it goes out of scope.
class ScopedLogRecording {
public:
    ScopedLogRecording() : sink_(std::make_shared<RecordingLogSink>()) { Logger::setSink(sink_); }
    ~ScopedLogRecording() { Logger::setSink(nullptr); }
    ScopedLogRecording(const ScopedLogRecording&) = delete;
    ScopedLogRecording& operator=(const ScopedLogRecording&) = delete;

    std::vector<LogEntry> entries() const { return sink_->entries(); }

private:
    std::shared_ptr<RecordingLogSink> sink_;
};

}  // namespace vexa::testing
