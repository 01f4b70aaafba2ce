/*
 * Signs small JSON release documents with a fresh key pair and checks what verification makes of
 * them at a fixed time. The helpers build a document that passes, so each test changes one detail
 * and the result can be traced to it. A result is either an error or a verdict, and a verdict may
 * be empty when there is nothing to offer. The last tests check the version comparison and the
 * base64 decoder on their own, without a signature.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vexa/Updates/UpdateFeed.h"

namespace vexa {
namespace {

constexpr auto app = "vaz.uvarudorerur.vexa";
// A fixed clock keeps the expiry cases exact: the default document expires at 1'800'000'100, which
// is 100 seconds after this.
const Date now = dateFromSecondsSince1970(1'800'000'000.0);
// 64 hex digits stand for the 32 bytes of a SHA-256. Lower case matters, because a test compares
// this text with the output of hexString.
const std::string digest(64, 'a');

// Length and digest are constants, so releases differ only in version and URL.
nlohmann::json release(const std::string& version, const std::string& url = "https://dl.example.org/m.tar.gz") {
    return {{"version", version}, {"url", url}, {"length", 1234}, {"sha256", digest}};
}

nlohmann::json payload(nlohmann::json releases) {
    return {{"application", app}, {"expiresAt", 1'800'000'100}, {"releases", std::move(releases)}};
}

// GoogleTest builds a new fixture for each test, so no key pair is shared between tests.
struct FeedVerification : ::testing::Test {
    FeedKeyPair keys = makeFeedKeyPair();
    // The envelope this returns is itself JSON, with base64 text under "payload" and "signature";
    // the refusal tests parse it and replace one of the two.
    std::string signedFeed(const nlohmann::json& document) { return signFeed(document.dump(), keys.secretKey); }
    std::variant<FeedVerdict, FeedError> verify(const std::string& envelope, std::string_view running = "1.2.0") {
        return verifyFeed(envelope, keys.publicKey, app, running, now);
    }
};

TEST_F(FeedVerification, OffersTheNewestReleaseNewerThanTheRunningVersion) {
    // The newest release is neither first nor last, so taking either end of the list would fail.
    // As text "1.9.9" would beat "1.10.0"; as numbers 10 beats 9.
    const auto result =
        verify(signedFeed(payload({release("1.2.1"), release("1.10.0"), release("1.9.9"), release("0.9")})));
    ASSERT_TRUE(std::holds_alternative<FeedVerdict>(result));
    const auto& offered = std::get<FeedVerdict>(result);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->version, "1.10.0") << "versions compare as numbers, not as text";
    EXPECT_EQ(offered->length, 1234u);
    EXPECT_EQ(hexString(offered->sha256), digest);
}

TEST_F(FeedVerification, AnEqualOrOlderVersionIsNeverOffered) {
    // "1.2" counts as equal to the running "1.2.0", because missing components compare as zero.
    for (const auto* version : {"1.2.0", "1.2", "1.1.99", "0.0.1"}) {
        const auto result = verify(signedFeed(payload({release(version)})));
        // Having nothing newer is a verdict without a release, not an error, so both layers are
        // checked.
        ASSERT_TRUE(std::holds_alternative<FeedVerdict>(result)) << version;
        EXPECT_FALSE(std::get<FeedVerdict>(result)) << version;
    }
}

TEST_F(FeedVerification, RefusesWhatIsNotSignedAsItShouldBe) {
    const auto good = nlohmann::json::parse(signedFeed(payload({release("2.0")})));
    // The signature stays as it was and is well formed, but it covers the old payload bytes. That
    // makes this the one case in the table that gets as far as badSignature.
    auto tampered = good;
    tampered["payload"] = encodeBase64([] {
        const auto text = payload({release("9.0", "https://evil.example.org/x")}).dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    // 63 and 65 bytes lie on either side of the 64 that a signature has. Both are valid base64, so
    // only the decoded length can give them away.
    auto shortSignature = good;
    shortSignature["signature"] = encodeBase64(std::vector<std::uint8_t>(63, 1));
    auto longSignature = good;
    longSignature["signature"] = encodeBase64(std::vector<std::uint8_t>(65, 1));
    auto notBase64 = good;
    notBase64["payload"] = "%%%";
    auto emptyPayload = good;
    emptyPayload["payload"] = "";

    struct Case {
        const char* name;
        std::string envelope;
        FeedError error;
    };
    const Case cases[] = {
        {"tampered payload", tampered.dump(), FeedError::badSignature},
        {"short signature", shortSignature.dump(), FeedError::malformedEnvelope},
        {"long signature", longSignature.dump(), FeedError::malformedEnvelope},
        {"payload not base64", notBase64.dump(), FeedError::malformedEnvelope},
        {"not JSON", "{", FeedError::malformedEnvelope},
        {"no signature", R"({"payload":""})", FeedError::malformedEnvelope},
        {"empty payload and signature", R"({"payload":"","signature":""})", FeedError::malformedEnvelope},
        {"empty payload, well-formed signature", emptyPayload.dump(), FeedError::malformedEnvelope},
    };
    for (const auto& c : cases) {
        const auto result = verify(c.envelope);
        // This has to stop the test on failure, since std::get on the wrong alternative would
        // throw and hide which case went wrong.
        ASSERT_TRUE(std::holds_alternative<FeedError>(result)) << c.name;
        EXPECT_EQ(std::get<FeedError>(result), c.error) << c.name;
    }

    // Everything here is well formed and correctly signed; only the key differs from the one the
    // verifier is given.
    const auto otherKeys = makeFeedKeyPair();
    const auto byAnotherKey = signFeed(payload({release("2.0")}).dump(), otherKeys.secretKey);
    const auto result = verify(byAnotherKey);
    ASSERT_TRUE(std::holds_alternative<FeedError>(result));
    EXPECT_EQ(std::get<FeedError>(result), FeedError::badSignature);
}

TEST_F(FeedVerification, RefusesSignedFeedsThatDoNotFit) {
    // The documents in this test all get a valid signature from the expected key, so a refusal can
    // come only from their contents.
    auto expired = payload({release("2.0")});
    // Exactly equal to the fixed time: a feed is already expired at its expiry second, not one
    // second later.
    expired["expiresAt"] = 1'800'000'000;
    auto otherApp = payload({release("2.0")});
    otherApp["application"] = "vaz.uvarudorerur.ferrow";
    auto badDigest = payload({release("2.0")});
    badDigest["releases"][0]["sha256"] = "abc";
    auto negativeLength = payload({release("2.0")});
    negativeLength["releases"][0]["length"] = -1;
    auto textVersion = payload({release("2.0-beta")});

    struct Case {
        const char* name;
        nlohmann::json document;
        FeedError error;
    };
    // A wrong scheme and a missing host share one error, while fields of the wrong form count as a
    // malformed payload.
    const Case cases[] = {
        {"expired", expired, FeedError::expired},
        {"another application", otherApp, FeedError::otherApplication},
        {"plain http release", payload({release("2.0", "http://dl.example.org/m.tar.gz")}),
         FeedError::insecureReleaseURL},
        {"release without host", payload({release("2.0", "https:///m.tar.gz")}), FeedError::insecureReleaseURL},
        {"bad digest", badDigest, FeedError::malformedPayload},
        {"negative length", negativeLength, FeedError::malformedPayload},
        {"version with text", textVersion, FeedError::malformedPayload},
        {"payload not an object", nlohmann::json::array(), FeedError::malformedPayload},
    };
    for (const auto& c : cases) {
        const auto result = verify(signedFeed(c.document));
        ASSERT_TRUE(std::holds_alternative<FeedError>(result)) << c.name;
        EXPECT_EQ(std::get<FeedError>(result), c.error) << c.name;
    }
}

TEST(UpdateFeed, VersionsCompareComponentByComponent) {
    EXPECT_EQ(compareVersions("1.10", "1.9"), std::strong_ordering::greater);
    EXPECT_EQ(compareVersions("1.2", "1.2.0"), std::strong_ordering::equal);
    EXPECT_EQ(compareVersions("2", "10"), std::strong_ordering::less);
    // Text that is not a plain dotted number gives no ordering at all, rather than being ranked as
    // old or new. The last entry has twenty digits and exceeds what 64 bits can hold, so overflow
    // is refused too.
    for (const auto* bad : {"", "1.", ".1", "1..2", "1.a", "-1", "1.2 ", "99999999999999999999"})
        EXPECT_FALSE(compareVersions(bad, "1")) << bad;
}

TEST(UpdateFeed, Base64IsTheStrictStandardForm) {
    // A, A, E, C are the values 0, 0, 4, 2; their 24 bits regroup into the bytes 0, 1, 2.
    EXPECT_EQ(decodeBase64("AAEC"), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(decodeBase64("AAE="), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(decodeBase64(""), std::vector<std::uint8_t>{}) << "no text is no bytes";
    EXPECT_EQ(encodeBase64({}), "");
    // In order: missing padding, the URL-safe alphabet, a space, a trailing newline, and a lone
    // character whose six bits cannot fill a byte.
    for (const auto* bad : {"AAE", "AA-_", "AA E", "AAEC\n", "A==="}) EXPECT_FALSE(decodeBase64(bad)) << bad;
}

}  // namespace
}  // namespace vexa
