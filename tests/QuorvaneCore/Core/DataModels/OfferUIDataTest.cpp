/*
 * Checks that offer and social button JSON comes back unchanged after parsing and dumping, and
 * that the colour text inside those records is read strictly. Parsing bad input gives an empty
 * record or no colour rather than an error.
 */
#include "QuorvaneCore/Core/DataModels/OfferUIData.h"

#include <gtest/gtest.h>

#include <string>

#include "QuorvaneCore/Core/DataModels/SocialButtonList.h"
#include "QuorvaneCore/Core/Utilities/ColorConverter.h"

namespace {

TEST(OfferRecords, AnOfferScreenAndASocialButtonListSurviveARoundTripInTheirKeyOrder) {
    // Every key of the records in their own order, numbers with fractions, a null text.
    const std::string offer =
        R"({"container":{"width":1080.5,"height":1920.0},"components":[)"
        R"({"type":"TEXT","url":null,"x":12.25,"y":-3.5,"width":300.0,"height":80.0,"characters":"Buy now",)"
        R"("action":"buy","font_size":36.5,"animation_url":"https://cdn.example/a.json",)"
        R"("font_post_script_name":"Inter-Bold","stroke":"#102030FF","stroke_weight":1.5,"fill":"#FFC43080",)"
        R"("rotation":-90.0,"name":"Title","text_align_horizontal":"CENTER","text_align_vertical":"TOP",)"
        R"("real_w":301.75,"real_h":80.25}]})";
    // Comparing dumped text, not parsed values, makes key order and number form part of the check:
    // 1920.0 must not come back as 1920.
    EXPECT_EQ(OfferUIData::FromJsonText(offer).ToJson().dump(), offer);

    const std::string buttons =
        R"({"buttons":[{"name":"follow","url":"https://social.example/p","active":true,"reward":250.5},)"
        R"({"name":null,"url":null,"active":false,"reward":0.0}]})";
    EXPECT_EQ(SocialButtonList::FromJsonText(buttons).ToJson().dump(), buttons);

    // What is not a record reads as an empty one.
    EXPECT_EQ(OfferUIData::FromJsonText("not json").ToJson().dump(), R"({"container":null,"components":[]})");
    EXPECT_TRUE(SocialButtonList::FromJsonText("[]").buttons.empty());
}

TEST(OfferRecords, ColoursAreHexTextWithAlphaAndAnythingElseIsNoColour) {
    // Half of 255 is 127.5 and must round up to 128, hex 80; cutting it off would give 7F.
    EXPECT_EQ(ColorConverter::ToText({1, 0, 0.5f, 1}), "#FF0080FF");
    EXPECT_EQ(ColorConverter::ToText({2, -1, 0, 0}), "#FF000000");  // clamped
    const auto opaque = ColorConverter::FromText("#ff8000");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(ColorConverter::ToText(*opaque), "#FF8000FF");
    for (const char* bad : {"", "#", "FF8000FF", "#FF80", "#FF8000F", "#GG8000FF", "#FF8000FF00"}) {
        EXPECT_FALSE(ColorConverter::FromText(bad)) << bad;
    }
    const nlohmann::json number = 5;
    EXPECT_FALSE(ColorConverter::FromJson(&number));
    // A word like red leaves the field unset, while eight zeros are a real colour, so presence has
    // to be tested apart from the value.
    const auto component = ComponentData::FromJson(nlohmann::json::parse(R"({"stroke":"red","fill":"#00000000"})"));
    EXPECT_FALSE(component.stroke);
    ASSERT_TRUE(component.fill);
    EXPECT_EQ(*component.fill, (engine::Color{0, 0, 0, 0}));
}

}  // namespace
