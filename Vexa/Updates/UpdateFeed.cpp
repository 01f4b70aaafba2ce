/*
 * Verifies and produces signed update feeds, using libsodium for cryptography and nlohmann::json
 * for parsing. An envelope is a JSON object holding a base64 payload and a base64 detached
 * signature over the decoded payload bytes; `signFeed` builds it and `verifyFeed` takes it apart.
 * `verifyFeed` checks the signature before it parses the payload, then the application, the expiry
 * and each release, and picks the highest version above the running one. The base64, URL and
 * version helpers apply strict rules and report bad input through their return values. `SHA256`
 * hashes data in pieces, so a large file need not be held in memory.
 */
#include "Vexa/Updates/UpdateFeed.h"

#include <sodium.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace vexa {

namespace {

// `sodium_init` gives 0 on first success, 1 when already initialised and -1 on failure. The static
// runs it once and keeps the result for later calls.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Splits a dotted version into numbers. An empty piece is refused, so "1..2", ".1" and "1." all
// give none, as do signs, letters and spaces.
std::optional<std::vector<std::uint64_t>> versionComponents(std::string_view text) {
    std::vector<std::uint64_t> parts;
    if (text.empty()) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('.', start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::uint64_t value = 0;
        // Eighteen digits stay below 10^18, which fits 64 bits, so the value cannot overflow.
        if (piece.empty() || piece.size() > 18) return std::nullopt;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (ec != std::errc() || ptr != piece.data() + piece.size()) return std::nullopt;
        parts.push_back(value);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Reads 64 hexadecimal digits of either case, two per byte: "a7" becomes 167.
std::optional<std::array<std::uint8_t, 32>> hexDigest(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        // The pointer test catches a pair that is only half valid: "0g" parses as 0 but stops
        // after one character.
        if (ec != std::errc() || ptr != text.data() + 2 * i + 2) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(value);
    }
    return out;
}

// Gives null for a missing key, so callers can test presence and type in one condition. The
// pointer refers into `object` and must not outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (!sodiumReady()) return std::nullopt;
    // Standard alphabet, padded; no white space or other characters are skipped.
    if (text.size() % 4 != 0) return std::nullopt;
    // No text is no bytes; the library is not asked, since an empty buffer has no address to give it.
    if (text.empty()) return std::vector<std::uint8_t>{};
    // The largest size the text can decode to; padding makes the result shorter. "TQ==" gets 3
    // bytes of room, decodes to 1, and `resize` drops the rest.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the library can succeed after reading only part of the text, so the
    // end must also be compared with the text's own.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
    sodiumReady();
    // The library's length includes the terminating NUL: 32 bytes need 44 characters plus one. The
    // `resize` below cuts that off.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool isSecureURL(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https") return false;
    auto rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    // Spaces, control characters and DEL are refused anywhere in the address, not just in the
    // host.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return !host.empty();
}

// Compares piece by piece as numbers, so "1.10" is above "1.9". Gives none when either text is not
// a version.
std::optional<std::strong_ordering> compareVersions(std::string_view a, std::string_view b) {
    auto left = versionComponents(a);
    auto right = versionComponents(b);
    if (!left || !right) return std::nullopt;
    // The shorter version is padded with zeros; otherwise the vector comparison would put "1.2"
    // below "1.2.0" instead of treating them as equal.
    const auto size = std::max(left->size(), right->size());
    left->resize(size, 0);
    right->resize(size, 0);
    return *left <=> *right;
}

std::variant<FeedVerdict, FeedError> verifyFeed(std::string_view envelopeText,
                                                const std::array<std::uint8_t, 32>& publicKey,
                                                std::string_view applicationID, std::string_view runningVersion,
                                                Date now) {
    if (!sodiumReady()) return FeedError::malformedEnvelope;
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
    // the next test.
    const auto envelope = nlohmann::json::parse(envelopeText, nullptr, false);
    if (!envelope.is_object()) return FeedError::malformedEnvelope;
    const auto* payloadText = member(envelope, "payload");
    const auto* signatureText = member(envelope, "signature");
    if (!payloadText || !signatureText || !payloadText->is_string() || !signatureText->is_string())
        return FeedError::malformedEnvelope;
    // A feed always has a payload and a signature: empty text for either is malformed as it stands.
    if (payloadText->get_ref<const std::string&>().empty() || signatureText->get_ref<const std::string&>().empty())
        return FeedError::malformedEnvelope;
    const auto payload = decodeBase64(payloadText->get_ref<const std::string&>());
    const auto signature = decodeBase64(signatureText->get_ref<const std::string&>());
    // The verify call takes a bare pointer and reads `crypto_sign_BYTES` from it, so the size must
    // be right beforehand.
    if (!payload || !signature || signature->size() != crypto_sign_BYTES) return FeedError::malformedEnvelope;
    if (crypto_sign_verify_detached(signature->data(), payload->data(), payload->size(), publicKey.data()) != 0)
        return FeedError::badSignature;

    // Only signed bytes are read from here on.
    const auto document = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!document.is_object()) return FeedError::malformedPayload;
    const auto* application = member(document, "application");
    const auto* expiresAt = member(document, "expiresAt");
    const auto* releases = member(document, "releases");
    if (!application || !application->is_string() || !expiresAt || !expiresAt->is_number() || !releases ||
        !releases->is_array())
        return FeedError::malformedPayload;
    if (application->get_ref<const std::string&>() != applicationID) return FeedError::otherApplication;
    const double expiry = expiresAt->get<double>();
    // The expiry must lie strictly after `now`; a feed expiring at this very moment has expired.
    if (!std::isfinite(expiry) || !(secondsSince1970(now) < expiry)) return FeedError::expired;
    // Besides rejecting an unreadable running version, this guarantees that the comparisons in the
    // loop have a value to dereference.
    if (!versionComponents(runningVersion)) return FeedError::malformedPayload;

    FeedVerdict newest;
    // One bad entry rejects the whole feed, even if that release is older than the running one.
    // With 1.2 running and 1.1, 1.3 and 1.10 listed, 1.1 is skipped, 1.3 is taken and 1.10
    // replaces it. Between equal versions the first listed stays.
    for (const auto& entry : *releases) {
        if (!entry.is_object()) return FeedError::malformedPayload;
        const auto* version = member(entry, "version");
        const auto* url = member(entry, "url");
        const auto* length = member(entry, "length");
        const auto* sha = member(entry, "sha256");
        // The unsigned test refuses negative and fractional lengths.
        if (!version || !version->is_string() || !url || !url->is_string() || !length ||
            !length->is_number_unsigned() || !sha || !sha->is_string())
            return FeedError::malformedPayload;
        FeedRelease release;
        release.version = version->get<std::string>();
        release.url = url->get<std::string>();
        release.length = length->get<std::uint64_t>();
        const auto digest = hexDigest(sha->get<std::string>());
        if (!digest || !versionComponents(release.version)) return FeedError::malformedPayload;
        release.sha256 = *digest;
        if (!isSecureURL(release.url)) return FeedError::insecureReleaseURL;
        if (*compareVersions(release.version, runningVersion) != std::strong_ordering::greater) continue;
        if (!newest || *compareVersions(release.version, newest->version) == std::strong_ordering::greater)
            newest = std::move(release);
    }
    // Still empty when no release is above the running version, which the updater reports as up to
    // date.
    return newest;
}

FeedKeyPair makeFeedKeyPair() {
    sodiumReady();
    FeedKeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

// Signs the raw payload bytes, not their base64 text, because `verifyFeed` decodes before it
// checks. The payload is not examined, so a malformed one is signed all the same.
std::string signFeed(std::string_view payload, const std::array<std::uint8_t, 64>& secretKey) {
    sodiumReady();
    std::vector<std::uint8_t> signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                         payload.size(), secretKey.data());
    const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    return nlohmann::json{{"payload", encodeBase64(bytes)}, {"signature", encodeBase64(signature)}}.dump();
}

// `state_` is plain storage that libsodium uses as its own state; the assertion stops the build if
// that state would not fit.
SHA256::SHA256() {
    static_assert(sizeof(crypto_hash_sha256_state) <= sizeof(state_));
    sodiumReady();
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_.data()));
}

void SHA256::update(const void* data, std::size_t size) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_.data()),
                              static_cast<const unsigned char*>(data), size);
}

// Ends the calculation. The state is not initialised again, so call this once and do not call
// `update` afterwards.
std::array<std::uint8_t, 32> SHA256::finish() {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_.data()), digest.data());
    return digest;
}

// Writes the high four bits first, in lower case: 0xa7 gives "a" for 10, then "7". `hexDigest`
// reads this form back.
std::string hexString(const std::array<std::uint8_t, 32>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace vexa
