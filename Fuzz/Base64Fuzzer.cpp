// The update feed's base64: any text either decodes or is refused, what decodes encodes back to
// text that decodes to the same bytes, and any bytes survive encoding and decoding.

#include "Fuzz/FuzzSupport.h"
#include "Vexa/Updates/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    if (const auto bytes = vexa::decodeBase64(text)) {
        fuzz::check(bytes->size() <= text.size() / 4 * 3, "decoded bytes fit the text's length");
        fuzz::check(vexa::decodeBase64(vexa::encodeBase64(*bytes)) == bytes, "decoded bytes encode back");
    }
    const std::vector<std::uint8_t> raw(data, data + size);
    const auto encoded = vexa::encodeBase64(raw);
    fuzz::check(encoded.size() % 4 == 0, "base64 text comes in groups of four");
    fuzz::check(vexa::decodeBase64(encoded) == raw, "any bytes encode and decode back");
    return 0;
}
