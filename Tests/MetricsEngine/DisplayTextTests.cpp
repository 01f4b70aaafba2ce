/*
 * Pins down how raw names become text fit for display. Repairing replaces bytes that are not valid
 * UTF-8 with U+FFFD; sanitizing drops control and direction characters and cuts the result to a
 * number of characters, not bytes. Tables of raw and expected strings cover the first two,
 * separate calls the cap.
 */
#include <gtest/gtest.h>

#include <string>

#include "Vexa/MetricsEngine/Samplers/DisplayText.h"

using namespace vexa;

TEST(DisplayText, RepairsEveryKindOfInvalidUTF8) {
    // A sequence that starts validly but breaks off, such as E2 82, becomes one U+FFFD as a whole.
    // Bytes that cannot form such a start are replaced one by one, so ED A0 80 gives three.
    const std::pair<std::string, std::string> cases[] = {
        {"Backup", "Backup"},
        {"Caf\xC3\xA9 \xF0\x9F\x92\xBE", "Caf\xC3\xA9 \xF0\x9F\x92\xBE"},  // valid text is kept
        {"a\x80z", "a\uFFFDz"},                                            // stray continuation byte
        {"a\xC3", "a\uFFFD"},                                              // truncated at the end
        {"a\xE2\x82z", "a\uFFFDz"},                                        // truncated in the middle
        {"\xC0\xAF", "\uFFFD\uFFFD"},                                      // overlong "/"
        {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},                            // overlong, three bytes
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},                            // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},                  // above U+10FFFF
        {"\xFF\xFE", "\uFFFD\uFFFD"},
        {"\uFFFD", "\uFFFD"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(DisplayText::repairUTF8(raw), expected) << raw;
}

TEST(DisplayText, DropsControlAndBidiCharactersButKeepsOtherText) {
    // The literal with C2 85 is split because a hex escape would swallow the following "c" as
    // another digit. The one with a NUL passes its length, since otherwise the string would end
    // there.
    const std::pair<std::string, std::string> cases[] = {
        {"Data\nDisk\t1\x7F", "DataDisk1"},
        {"evil\u202Etxt.exe", "eviltxt.exe"},      // right-to-left override
        {"\u2066x\u2069\u200F\u061C\u202A", "x"},  // isolates, marks, embedding
        {"C1\xC2\x85"
         "char",
         "C1char"},                                                                // NEL (U+0085)
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // Hebrew stays
        {std::string("nul\0byte", 8), "nulbyte"},
        {"", ""},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(DisplayText::sanitize(raw), expected) << raw;
}

TEST(DisplayText, CapsTheLengthInCharactersWithAnEllipsis) {
    EXPECT_EQ(DisplayText::sanitize("abcdef", 6), "abcdef");
    // The ellipsis counts towards the cap: five letters and the ellipsis make six.
    EXPECT_EQ(DisplayText::sanitize("abcdefg", 6), "abcde\u2026");
    // Cut between characters, never inside one.
    EXPECT_EQ(DisplayText::sanitize("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\u2026");
    // Dropped characters do not count towards the cap.
    EXPECT_EQ(DisplayText::sanitize("ab\x01\x02\x03"
                                    "cd",
                                    4),
              "abcd");
    // Without an explicit cap the default applies, again with one place taken by the ellipsis.
    std::string longName(1000, 'x');
    std::string shown = DisplayText::sanitize(longName);
    EXPECT_EQ(shown, std::string(DisplayText::defaultMaxCharacters - 1, 'x') + "\u2026");
}
