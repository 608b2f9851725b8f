/*
 * Checks the mapping from window pixels to the 1080 x 1920 logical screen, first on its own and
 * then through the bridge that turns SDL mouse events into engine touches. Window y grows downward
 * and logical y upward, and a pixel stands for its centre, which is where the half-pixel offsets
 * in the expected numbers come from. The bridge tests hand over an event, call Input::Update to
 * make it visible, then look at the touch; without that call they would see the previous state.
 */
#include "front/window/Letterbox.h"

#include <gtest/gtest.h>

#include "engine/Input.h"
#include "front/window/PointerBridge.h"

using front::window::Letterbox;
using front::window::PointerBridge;
using front::window::Viewport;

TEST(Letterbox, APortraitWindowOfTheScreensShapeIsFilledAndPointsFlipToBottomUp) {
    const Letterbox box(540, 960, 1080, 1920);
    EXPECT_EQ(box.viewport(), (Viewport{0, 0, 540, 960}));
    EXPECT_FLOAT_EQ(box.scale(), 0.5f);
    // SDL's top-left pixel is the logical screen's top-left corner.
    auto topLeft = box.ToLogical(0, 0);
    ASSERT_TRUE(topLeft);
    // The centre of pixel 0 is 0.5, and 0.5 / 0.5 = 1. For y, 0.5 window pixels from the top is 1
    // logical unit below 1920.
    EXPECT_FLOAT_EQ(topLeft->x, 1.0f);
    EXPECT_FLOAT_EQ(topLeft->y, 1919.0f);
    auto bottomRight = box.ToLogical(539, 959);
    ASSERT_TRUE(bottomRight);
    EXPECT_FLOAT_EQ(bottomRight->x, 1079.0f);
    EXPECT_FLOAT_EQ(bottomRight->y, 1.0f);
}

TEST(Letterbox, OtherShapesKeepTheAspectWithBarsAndTheBarsAreNotTheScreen) {
    const Letterbox square(800, 800, 1080, 1920);
    // 1080 x 1920 scaled by 800 / 1920: 450 x 800, centred.
    EXPECT_EQ(square.viewport(), (Viewport{175, 0, 450, 800}));
    // The picture covers x from 175 up to 625, so 100 and 700 fall in the left and right bars.
    EXPECT_FALSE(square.ToLogical(100, 400));
    EXPECT_FALSE(square.ToLogical(700, 400));
    // 399.5 plus the half pixel is 400; (400 - 175) / (450 / 1080) = 540, the middle of the
    // screen.
    auto centre = square.ToLogical(399.5f, 399.5f);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 540.0f, 0.01f);
    EXPECT_NEAR(centre->y, 960.0f, 0.01f);
    // A drag into a bar stays on the screen's edge.
    const auto clamped = square.ToLogicalClamped(10, 400);
    EXPECT_EQ(clamped.x, 0.0f);
    // Row 400 has its centre half a pixel below the middle, giving about 958.8, hence the wider
    // tolerance.
    EXPECT_NEAR(clamped.y, 960.0f, 2.5f);
    // The clamped point stays strictly below the width and height, so it is still a point on the
    // screen.
    EXPECT_LT(square.ToLogicalClamped(790, -50).x, 1080.0f);
    EXPECT_LT(square.ToLogicalClamped(790, -50).y, 1920.0f);

    const Letterbox tall(540, 1200, 1080, 1920);
    // Width limits the scale to 0.5, so the picture is 960 high and the remaining 240 pixels split
    // into two bars of 120.
    EXPECT_EQ(tall.viewport(), (Viewport{0, 120, 540, 960}));
    EXPECT_FALSE(tall.ToLogical(270, 50));    // the bar above
    EXPECT_FALSE(tall.ToLogical(270, 1150));  // the bar below
}

namespace {

SDL_Event Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

class PointerBridgeTest : public ::testing::Test {
protected:
    // Input is static state, so a touch left by one test would otherwise show up in the next.
    void SetUp() override { engine::Input::ResetForTests(); }
    void TearDown() override { engine::Input::ResetForTests(); }
    const Letterbox box{540, 960, 1080, 1920};
    PointerBridge bridge;
};

}  // namespace

TEST_F(PointerBridgeTest, PressDragAndReleaseBecomeOneTouchInLogicalPixels) {
    EXPECT_TRUE(bridge.Handle(Button(SDL_MOUSEBUTTONDOWN, 105, 855), box));
    engine::Input::Update();
    ASSERT_EQ(engine::Input::touchCount(), 1);
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Began);
    // x is 105.5 / 0.5 = 211 and y is (960 - 855.5) / 0.5 = 209.
    EXPECT_FLOAT_EQ(engine::Input::GetTouch(0).position.x, 211.0f);
    EXPECT_FLOAT_EQ(engine::Input::GetTouch(0).position.y, 209.0f);

    bridge.Handle(Motion(300, 400), box);
    engine::Input::Update();
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Moved);
    EXPECT_FLOAT_EQ(engine::Input::GetTouch(0).position.x, 601.0f);
    EXPECT_FLOAT_EQ(engine::Input::GetTouch(0).position.y, 1119.0f);

    // The button comes up somewhere else without a motion event in between.
    bridge.Handle(Button(SDL_MOUSEBUTTONUP, 310, 410), box);
    engine::Input::Update();
    ASSERT_EQ(engine::Input::touchCount(), 1);
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Ended);
    // 310.5 / 0.5 = 621: the release brings its own position instead of reusing the last motion's
    // 601.
    EXPECT_FLOAT_EQ(engine::Input::GetTouch(0).position.x, 621.0f);
    engine::Input::Update();
    // The ended touch is visible for one update and then disappears.
    EXPECT_EQ(engine::Input::touchCount(), 0);
    EXPECT_FALSE(bridge.pressed());
}

TEST_F(PointerBridgeTest, OtherButtonsAndPressesInTheBarsAreNoTouch) {
    const Letterbox square(800, 800, 1080, 1920);
    bridge.Handle(Button(SDL_MOUSEBUTTONDOWN, 50, 400), square);  // in the left bar
    bridge.Handle(Button(SDL_MOUSEBUTTONDOWN, 400, 400, SDL_BUTTON_RIGHT), square);
    engine::Input::Update();
    EXPECT_EQ(engine::Input::touchCount(), 0);
    // The press was never accepted, so its release must not produce an ended touch either.
    bridge.Handle(Button(SDL_MOUSEBUTTONUP, 50, 400), square);
    engine::Input::Update();
    EXPECT_EQ(engine::Input::touchCount(), 0);

    // Hovering moves the mouse position without a touch.
    bridge.Handle(Motion(400, 400), square);
    engine::Input::Update();
    EXPECT_EQ(engine::Input::touchCount(), 0);
    // (400.5 - 175) / (450 / 1080) = 541.2.
    EXPECT_NEAR(engine::Input::mousePosition().x, 541.2f, 0.1f);
}

TEST_F(PointerBridgeTest, LosingTheWindowCancelsAHeldPressAndTheLateReleaseIsIgnored) {
    bridge.Handle(Button(SDL_MOUSEBUTTONDOWN, 270, 480), box);
    engine::Input::Update();
    bridge.Cancel();
    engine::Input::Update();
    ASSERT_EQ(engine::Input::touchCount(), 1);
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Canceled);
    bridge.Handle(Button(SDL_MOUSEBUTTONUP, 270, 480), box);
    engine::Input::Update();
    // The cancelled touch is gone, and the release that follows neither ends it a second time nor
    // starts another.
    EXPECT_EQ(engine::Input::touchCount(), 0);
}
