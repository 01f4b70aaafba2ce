// The inbox siblings append to and the acknowledgements this app keeps for them. The inbox is read
// leniently (a command that cannot be read is left out and counted), so the lenient and the strict
// reading must agree whenever nothing was left out; both documents must write and read back
// unchanged, since senders and this app rewrite them whole. Read from a file in pieces, as an inbox
// too large to read whole is, an inbox gives what it gives read from memory.

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Fuzz/LinkRoundTrip.h"
#include "OstrelLink/AckDocument.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkError.h"

using namespace ostrellink;

namespace {

bool isDecodingError(const LinkError& error) { return error.domain() == LinkError::decodingDomain; }

// The reading of an open file, which also hands over the commands of an array that a later
// "commands" key replaced: those come first.
void streamed(std::string_view text, const std::optional<std::pair<InboxDocument, std::int64_t>>& lenient) {
    const int fd = ::memfd_create("inbox", MFD_CLOEXEC);
    fuzz::check(fd >= 0, "a memory file can be made");
    fuzz::check(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "the text is written");
    ::lseek(fd, 0, SEEK_SET);
    std::vector<Command> commands;
    std::optional<InboxDocument::Scan> scan;
    try {
        scan = InboxDocument::scanLossy(
            fd, [&](Command&& command) { commands.push_back(std::move(command)); }, {}, 1024 * 1024);
    } catch (const LinkError& error) {
        fuzz::check(isDecodingError(error), "an unreadable inbox file is a decoding error");
    }
    ::close(fd);
    fuzz::check(scan.has_value() == lenient.has_value(), "a file reads where the same text reads");
    if (!scan) return;
    fuzz::check(scan->schema == lenient->first.schema && scan->skipped == lenient->second,
                "a file reads with the schema and count of the same text");
    const auto& kept = lenient->first.commands;
    fuzz::check(commands.size() >= kept.size() &&
                    std::equal(kept.begin(), kept.end(), commands.end() - static_cast<std::ptrdiff_t>(kept.size())),
                "a file hands over the commands of the same text, last");
}

void inbox(std::string_view text) {
    std::optional<std::pair<InboxDocument, std::int64_t>> lenient;
    try {
        lenient = InboxDocument::decodeLossy(text);
    } catch (const LinkError& error) {
        fuzz::check(isDecodingError(error), "an unreadable inbox is a decoding error");
    }
    std::optional<InboxDocument> strict;
    try {
        strict = LinkJSON::decoder().decode<InboxDocument>(text);
    } catch (const LinkError& error) {
        fuzz::check(isDecodingError(error), "an unreadable inbox is a decoding error");
    }
    streamed(text, lenient);
    if (strict) {
        fuzz::check(lenient && lenient->second == 0 && lenient->first == *strict,
                    "an inbox read strictly reads the same leniently, with nothing left out");
    }
    if (!lenient) return;
    fuzz::check(lenient->second >= 0, "a count of commands left out is never negative");
    if (lenient->second == 0) fuzz::check(strict.has_value(), "an inbox with nothing left out reads strictly too");
    fuzz::writesAndReadsBack(lenient->first);
}

void acknowledgements(std::string_view text) {
    AckDocument ack;
    try {
        ack = LinkJSON::decoder().decode<AckDocument>(text);
    } catch (const LinkError& error) {
        fuzz::check(isDecodingError(error), "an unreadable ack is a decoding error");
        return;
    }
    fuzz::writesAndReadsBack(ack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    inbox(text);
    acknowledgements(text);
    return 0;
}
