#include <gtest/gtest.h>

#include "front/window/SpriteStyle.h"
#include "front/window/TextCache.h"

using front::window::SpriteStyle;
using front::window::TextCache;

TEST(TextCache, StylingMarkupIsTakenOutAndOtherAngleBracketsStay) {
    EXPECT_EQ(TextCache::StripMarkup("<b>Level</b> <color=#FF4020>3</color> <size=40>x</size><I>!</i>"), "Level 3 x!");
    EXPECT_EQ(TextCache::StripMarkup("2 < 3 > 1"), "2 < 3 > 1");
    EXPECT_EQ(TextCache::StripMarkup("<unknown>"), "<unknown>");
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
