/*
 * Runs one table of inputs through both escape functions, which agree on every row except "." and
 * "..".
 */
#include "platform/UrlEscape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UrlEscape, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string text;
        std::string segment;
        std::string query;
    };
    // The length 3 is needed for the NUL row, since a plain literal would end at "a". Bytes above
    // 0x7F are escaped one by one, so the two-byte UTF-8 character becomes "%C3%A9".
    const std::vector<Case> cases = {
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a/b?c#d", "a%2Fb%3Fc%23d", "a%2Fb%3Fc%23d"},
        {" +&=%", "%20%2B%26%3D%25", "%20%2B%26%3D%25"},
        {"\xC3\xA9", "%C3%A9", "%C3%A9"},
        {std::string("a\0b", 3), "a%00b", "a%00b"},
        {"", "", ""},
        // Dot segments: the client would resolve them, so the segment form hides them.
        {".", "%2E", "."},
        {"..", "%2E%2E", ".."},
        {"...", "...", "..."},
        {"a..", "a..", "a.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::EscapePathSegment(c.text), c.segment) << c.text;
        EXPECT_EQ(platform::EscapeQueryValue(c.text), c.query) << c.text;
    }
}
