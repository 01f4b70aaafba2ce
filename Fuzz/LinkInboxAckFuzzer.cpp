// The inbox siblings append to and the acknowledgements this app keeps for them. The inbox is read
// leniently (a command that cannot be read is left out and counted), so the lenient and the strict
// reading must agree whenever nothing was left out; both documents must write and read back
// unchanged, since senders and this app rewrite them whole.

#include "Fuzz/FuzzSupport.h"
#include "Fuzz/LinkRoundTrip.h"
#include "OstrelLink/AckDocument.h"
#include "OstrelLink/InboxDocument.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkError.h"

using namespace ostrellink;

namespace {

bool isDecodingError(const LinkError& error) { return error.domain() == LinkError::decodingDomain; }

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
