/*
 * Checks the rules that decide how UI text and picture-less sprites look: which tags are removed
 * from a text, which pixel size a best-fit text gets, and which colour and shape follow from a
 * sprite's name. The functions are called directly with plain values, and a made-up measure stands
 * in for a font.
 */
#include <gtest/gtest.h>

#include "front/window/SpriteStyle.h"
#include "front/window/TextCache.h"

using front::window::SpriteStyle;
using front::window::TextCache;

TEST(TextCache, StylingMarkupIsTakenOutAndOtherAngleBracketsStay) {
    // Tags match in either case and may carry a value after '='.
    EXPECT_EQ(TextCache::StripMarkup("<b>Level</b> <color=#FF4020>3</color> <size=40>x</size><I>!</i>"), "Level 3 x!");
    EXPECT_EQ(TextCache::StripMarkup("2 < 3 > 1"), "2 < 3 > 1");
    EXPECT_EQ(TextCache::StripMarkup("<unknown>"), "<unknown>");
}

TEST(TextCache, ABestFitTextShrinksUntilItFitsAndNeverBelowItsSmallestSize) {
    // Glyph widths grow a little faster than the size, as hinted fonts do.
    int measured = 0;
    auto measure = [&](int size) {
        ++measured;
        return std::pair{size * 6 + size * size / 20, size + size / 4};
    };
    struct Case { int maxWidth, maxHeight, min, expect; };
    // At width 300, size 38 measures 228 + 72 = 300 and fits, while 39 gives 310. A minimum that
    // does not fit is still returned (10), and one above the wanted 52 does not enlarge the text.
    for (const Case c : {Case{1000, 100, 10, 52}, Case{300, 100, 10, 38}, Case{300, 40, 10, 32},
                         Case{20, 100, 10, 10}, Case{0, 0, 60, 52}}) {
        const int size = TextCache::FitPixelSize(52, c.min, c.maxWidth, c.maxHeight, measure);
        EXPECT_EQ(size, c.expect) << c.maxWidth << "x" << c.maxHeight;
        if (size > c.min) {
            const auto [w, h] = measure(size);
            EXPECT_LE(w, c.maxWidth);
            EXPECT_LE(h, c.maxHeight);
        }
        if (size < 52) {
            const auto [w, h] = measure(size + 1);  // the largest that fits
            EXPECT_TRUE(w > c.maxWidth || h > c.maxHeight);
        }
    }
    // The count includes the six measurements made by the checks above, not just those of
    // FitPixelSize.
    EXPECT_LE(measured, 5 * 7);  // one, or one and a binary search
}

TEST(SpriteStyle, ASpriteWithoutAPictureLooksTheSameEveryTimeAndNamesThatSayWhatTheyAreLookLikeIt) {
    const auto a = SpriteStyle::ForName("dock_slot");
    const auto b = SpriteStyle::ForName("dock_slot");
    const auto c = SpriteStyle::ForName("buy_button");
    EXPECT_EQ(a.color, b.color);
    EXPECT_FALSE(a.color == c.color);
    EXPECT_FALSE(a.round);
    const auto coin = SpriteStyle::ForName("UI/CoinIcon");
    EXPECT_TRUE(coin.round);
    EXPECT_GT(coin.color.r, 0.9f);
    EXPECT_LT(coin.color.b, 0.3f);
}
