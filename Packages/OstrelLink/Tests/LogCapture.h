#pragma once

#include <mutex>
#include <vector>

#include "OstrelLink/LinkLog.h"

namespace ostrellink::testing {

/// Collects the library's log lines for its lifetime instead of sending them to the journal.
class LogCapture {
public:
    LogCapture() {
        previous_ = LinkLog::replaceSink([this](const LinkLog::Record& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
    }
    ~LogCapture() { LinkLog::replaceSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LinkLog::Record> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    /// The messages of one category, in order.
    std::vector<std::string> messages(const char* category) const {
        std::vector<std::string> result;
        for (const auto& record : records()) {
            if (record.category == category) result.push_back(record.message);
        }
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LinkLog::Record> records_;
    LinkLog::Sink previous_;
};

}  // namespace ostrellink::testing
