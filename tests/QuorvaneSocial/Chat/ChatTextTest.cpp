/*
 * Pins two string rules of ChatText with tables: the ordering of optional strings and the test for
 * blank text, both on UTF-8 input.
 */
#include "QuorvaneSocial/Chat/Util/ChatText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(ChatTextTest, OrdinalOrderIsByUtf16CodeUnits) {
    struct Case {
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool less;
    };
    // Absent sorts before empty, and equal values are not less than each other in either
    // direction, as a sort comparison requires.
    const std::vector<Case> cases = {
        {"a", "b", true},
        {"b", "a", false},
        {"a", "ab", true},
        {"a", "a", false},
        {"B", "a", true},
        {"", "a", true},
        {std::nullopt, "", true},
        {"", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        // U+1F600 is the pair D83D DE00, below U+FF5E, though its UTF-8 bytes are above.
        {"\U0001F600", "\uFF5E", true},
        {"\uFF5E", "\U0001F600", false},
        {"\U0001F600", "\U0001F601", true},
        {"\u00e9", "\u0800", true},
    };
    for (const Case& c : cases) {
        // value_or makes an absent side printable in the failure message.
        EXPECT_EQ(ChatText::OrdinalLess(c.a, c.b), c.less) << c.a.value_or("(null)") << " < " << c.b.value_or("(null)");
    }
}

TEST(ChatTextTest, BlankMeansAbsentEmptyOrUnicodeWhiteSpace) {
    for (const char* blank : {"", " ", "\t\r\n\v\f", "\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", "\u0085"}) {
        EXPECT_TRUE(ChatText::IsNullOrWhiteSpace(std::string(blank))) << blank;
    }
    EXPECT_TRUE(ChatText::IsNullOrWhiteSpace(std::nullopt));
    // A zero-width space is not white space here, and a lone byte that is invalid UTF-8 counts as
    // text instead of failing.
    for (const char* text : {"a", " a ", "\u200b", "\u3000x", "\xff"}) {
        EXPECT_FALSE(ChatText::IsNullOrWhiteSpace(std::string(text))) << text;
    }
}
