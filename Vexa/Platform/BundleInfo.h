#pragma once

#include <optional>
#include <string>

namespace vexa {

/// What the build says about the program: its versions, the update feed and its signing key.
/// A value that the build leaves empty is absent.
struct BundleInfo {
    /// The short version, e.g. "1.0.0".
    std::optional<std::string> shortVersion;
    /// The build number.
    std::optional<std::string> buildVersion;
    /// Where the signed update feed is fetched from.
    std::optional<std::string> updateFeedURL;
    /// The feed's Ed25519 public key, base64.
    std::optional<std::string> updatePublicKey;

    bool operator==(const BundleInfo&) const = default;

    /// The values fixed when this program was built.
    static const BundleInfo& main();
};

}  // namespace vexa
