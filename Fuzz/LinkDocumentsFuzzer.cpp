// The documents siblings leave in the shared folder, and the ones this app writes there and reads
// back: whatever the text, reading either fails with a decoding error or gives a value that writes
// and reads back unchanged.

#include "Fuzz/FuzzSupport.h"
#include "Fuzz/LinkRoundTrip.h"
#include "OstrelLink/Documents.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkError.h"
#include "OstrelLink/LiveValue.h"
#include "OstrelLink/SubscriptionDocument.h"

using namespace ostrellink;

namespace {

template <typename Document>
void readWriteRead(std::string_view text) {
    Document document;
    try {
        document = LinkJSON::decoder().decode<Document>(text);
    } catch (const LinkError& error) {
        fuzz::check(error.domain() == LinkError::decodingDomain,
                    "a document that cannot be read fails with a decoding error");
        return;
    }
    for (const bool pretty : {false, true}) fuzz::writesAndReadsBack(document, pretty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    readWriteRead<AppPresence>(text);
    readWriteRead<SubscriptionDocument>(text);
    readWriteRead<VexaItemsDocument>(text);
    readWriteRead<VexaLiveDocument>(text);
    readWriteRead<LiveValue>(text);
    if (const auto date = LinkJSON::dateFromText(text)) {
        fuzz::check(LinkJSON::dateFromText(LinkJSON::dateText(*date)) == date, "a date writes and reads back");
    }
    return 0;
}
