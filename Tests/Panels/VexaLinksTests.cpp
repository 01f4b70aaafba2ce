/*
 * Checks which web addresses VexaLinks accepts: checkedWebAddress returns a good address unchanged
 * and nothing for a bad one, and the built-in product page must be present.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vexa/Panels/VexaLinks.h"

using namespace vexa;

TEST(VexaLinks, TheBuiltInProductPageIsAnHttpsAddress) {
    const auto& page = VexaLinks::seyfoldProductPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->starts_with("https://"));
    // Equal addresses show that both calls return a reference to the same stored object rather
    // than a newly built one.
    EXPECT_EQ(&VexaLinks::seyfoldProductPage(), &page) << "checked once";
}

TEST(VexaLinks, AcceptsOnlyPlainHttpsAddressesWithAHost) {
    const std::vector<std::string> good = {
        "https://ostrel.app/seyfold/",
        "https://example.com",
        "https://shop.example.com:8443/seyfold?from=vexa#top",
        "https://example.com/a%20b",
    };
    for (const auto& text : good) EXPECT_EQ(VexaLinks::checkedWebAddress(text), text);

    // The cases cover the scheme and its letter case, a missing host, a user name, ports that are
    // empty, zero or above 65535, malformed host labels, raw spaces, backslashes and line breaks,
    // incomplete percent escapes, and non-ASCII hosts.
    const std::vector<std::string> bad = {
        "",
        "http://example.com/",
        "HTTPS://example.com/",
        "https://",
        "https:///seyfold",
        "https://user@example.com/",
        "https://example.com:0/",
        "https://example.com:99999/",
        "https://example.com:/",
        "https://-example.com/",
        "https://example..com/",
        "https://example.com/a b",
        "https://example.com/a\\b",
        "https://example.com/\nLocation: x",
        "https://example.com/%zz",
        "https://example.com/%4",
        "https://exämple.com/",
        "file:///etc/passwd",
        "javascript:alert(1)",
    };
    for (const auto& text : bad) EXPECT_EQ(VexaLinks::checkedWebAddress(text), std::nullopt) << text;
}
