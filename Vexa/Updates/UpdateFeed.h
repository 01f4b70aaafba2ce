#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Vexa/Platform/Clock.h"

namespace vexa {

// The update feed is a signed envelope:
//   {"payload": base64 of the payload bytes, "signature": base64 of their Ed25519 signature}
// The signature is checked before the payload is read. The payload names the application, the
// moment the feed stops being valid and the releases on offer:
//   {"application": "vaz.uvarudorerur.vexa", "expiresAt": seconds since 1970,
//    "releases": [{"version": "1.2.0", "url": "https://…", "length": 123, "sha256": "hex"}]}

/// Bytes of the standard base64 alphabet with padding and nothing else; none for anything else.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(const std::vector<std::uint8_t>& bytes);

/// An absolute URL whose scheme is https in any letter case and which names a host.
bool isSecureURL(std::string_view url);

/// Versions are dot-separated whole numbers ("1", "1.2", "1.10.3"); a missing component counts as
/// 0, so "1.2" equals "1.2.0". None when either is not of that form.
std::optional<std::strong_ordering> compareVersions(std::string_view a, std::string_view b);

struct FeedRelease {
    std::string version;
    std::string url;
    std::uint64_t length = 0;
    std::array<std::uint8_t, 32> sha256{};

    bool operator==(const FeedRelease&) const = default;
};

enum class FeedError {
    /// Not an envelope: not JSON, a member missing, not base64, a signature of the wrong size.
    malformedEnvelope,
    /// The signature does not match the payload under the configured key.
    badSignature,
    /// Signed, but not a payload this program understands.
    malformedPayload,
    /// Signed for another application.
    otherApplication,
    /// Signed, but past its expiry.
    expired,
    /// A release whose address is not https with a host.
    insecureReleaseURL,
};

/// What a verified feed offers this program: the newest release newer than the running version,
/// or none when it is up to date (an equal or older version is never offered).
using FeedVerdict = std::optional<FeedRelease>;

/// Checks the envelope's signature, then reads the payload. The running version must itself be
/// a version (see `compareVersions`), or every release counts as malformed.
std::variant<FeedVerdict, FeedError> verifyFeed(std::string_view envelope,
                                                const std::array<std::uint8_t, 32>& publicKey,
                                                std::string_view applicationID, std::string_view runningVersion,
                                                Date now);

struct FeedKeyPair {
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 64> secretKey{};
};
/// A fresh Ed25519 key pair for signing feeds.
FeedKeyPair makeFeedKeyPair();
/// The envelope of a payload signed with the secret key.
std::string signFeed(std::string_view payload, const std::array<std::uint8_t, 64>& secretKey);

/// Incremental SHA-256 for checking a download as it arrives.
class SHA256 {
public:
    SHA256();
    void update(const void* data, std::size_t size);
    std::array<std::uint8_t, 32> finish();

private:
    alignas(64) std::array<unsigned char, 256> state_;
};

std::string hexString(const std::array<std::uint8_t, 32>& bytes);

}  // namespace vexa
