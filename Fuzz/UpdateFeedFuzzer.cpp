// The update feed as it arrives from the network. The first byte chooses what the rest is:
// - an envelope as fetched: under a key no input can know, it is never accepted;
// - a payload, signed here with the feed key: it is read, and whatever it offers is newer than the
//   running version and comes from a secure address;
// - two versions (split at the first NUL) and an address: versions compare consistently.

#include <algorithm>
#include <compare>

#include "Fuzz/FuzzSupport.h"
#include "Vexa/Updates/UpdateFeed.h"

using namespace vexa;

namespace {

constexpr std::string_view application = "vaz.uvarudorerur.vexa";
constexpr std::string_view runningVersion = "1.2.0";
const Date now = dateFromSecondsSince1970(1'800'000'000.0);

const FeedKeyPair& keys() {
    static const FeedKeyPair pair = makeFeedKeyPair();
    return pair;
}

void envelope(std::string_view text) {
    const auto result = verifyFeed(text, keys().publicKey, application, runningVersion, now);
    const auto* error = std::get_if<FeedError>(&result);
    fuzz::check(error && (*error == FeedError::malformedEnvelope || *error == FeedError::badSignature),
                "an envelope not signed with the feed key is refused before its payload is read");
}

void signedPayload(std::string_view payload) {
    const auto result =
        verifyFeed(signFeed(payload, keys().secretKey), keys().publicKey, application, runningVersion, now);
    if (const auto* error = std::get_if<FeedError>(&result)) {
        fuzz::check(*error != FeedError::badSignature, "a payload signed with the feed key passes the signature");
        fuzz::check(*error != FeedError::malformedEnvelope || payload.empty(),
                    "the envelope of a signed payload is well formed");
        return;
    }
    if (const auto& offered = std::get<FeedVerdict>(result)) {
        fuzz::check(compareVersions(offered->version, runningVersion) == std::strong_ordering::greater,
                    "only a newer version is offered");
        fuzz::check(isSecureURL(offered->url), "only a secure address is offered");
    }
}

void versions(std::string_view text) {
    const auto split = std::min(text.find('\0'), text.size());
    const auto a = text.substr(0, split);
    const auto b = text.substr(std::min(split + 1, text.size()));
    const auto forward = compareVersions(a, b);
    const auto backward = compareVersions(b, a);
    fuzz::check(forward.has_value() == backward.has_value(), "versions are comparable both ways or neither");
    if (forward) fuzz::check(*forward == 0 <=> *backward, "comparing the other way round gives the opposite");
    if (forward) fuzz::check(compareVersions(a, a) == std::strong_ordering::equal, "a version equals itself");
    isSecureURL(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto rest = fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: envelope(rest); break;
        case 1: signedPayload(rest); break;
        default: versions(rest); break;
    }
    return 0;
}
