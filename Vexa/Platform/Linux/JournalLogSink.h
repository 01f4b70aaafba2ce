#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Vexa/Platform/Log.h"

namespace vexa {

/// Writes entries to the systemd journal with the subsystem and category as fields of their own
/// (SUBSYSTEM=, CATEGORY=), so `journalctl SUBSYSTEM=… CATEGORY=…` finds them. Where no journal
/// takes the entry (no systemd, its socket is missing, or nothing listens on it) the entry goes to
/// stderr instead, as one line.
class JournalLogSink final : public LogSink {
public:
    /// Hands the fields ("NAME=value") to the journal; 0 or a negative error number.
    using Send = std::function<int(const std::vector<std::string>& fields)>;
    /// Writes one line where the journal is unavailable.
    using Fallback = std::function<void(std::string_view line)>;

    JournalLogSink();
    JournalLogSink(Send send, Fallback fallback);

    void write(const LogEntry& entry) override;

    /// The journal fields of an entry: MESSAGE, PRIORITY (syslog level), SUBSYSTEM, CATEGORY.
    static std::vector<std::string> fields(const LogEntry& entry);
    /// Where the journal listens.
    static constexpr const char* journalSocket = "/run/systemd/journal/socket";
    /// sd_journal_sendv, or a negative error number when there is no journal socket to send to.
    static int sendToJournal(const std::vector<std::string>& fields);

private:
    Send send_;
    Fallback fallback_;
};

}  // namespace vexa
