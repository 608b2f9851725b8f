/*
 * Drives the static touch state of Input with injected finger events and compares what a frame
 * sees after each Input::Update. Events between two updates move a finger by at most one visible
 * phase, so a press and its release never share a frame. Finger 0 doubles as the left mouse button
 * and the mouse position. The state belongs to the whole process, so the fixture resets it before
 * and after each test.
 */
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

const char* PhaseName(TouchPhase p) {
    switch (p) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new phase is not handled.
    return "?";
}

// The visible state of finger 0 and the mouse after a frame, as one line.
std::string Frame() {
    // A moved finger reads like "Moved@5,2 d5,2 held". The mouse flags are appended even when
    // there is no touch, so an exact "none" also proves that no button flag is set.
    std::ostringstream s;
    const Touch* t = Input::FindTouch(0);
    if (t == nullptr) {
        s << "none";
    } else {
        s << PhaseName(t->phase) << "@" << t->position.x << "," << t->position.y;
        if (!(t->deltaPosition == Vector2{})) s << " d" << t->deltaPosition.x << "," << t->deltaPosition.y;
    }
    if (Input::GetMouseButtonDown(0)) s << " down";
    if (Input::GetMouseButton(0)) s << " held";
    if (Input::GetMouseButtonUp(0)) s << " up";
    return s.str();
}

struct Step {
    std::function<void()> inject;  // what arrives before the frame
    std::string expected;
};

// The steps run in sequence on one finger, so each expected text depends on all the injections
// before it in the same case.
struct PhaseCase {
    const char* name;
    std::vector<Step> steps;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::ResetForTests(); }
    void TearDown() override { Input::ResetForTests(); }
};

}  // namespace

TEST_F(InputTest, PhasesAdvanceOncePerFrame) {
    auto nothing = [] {};
    // The delta counts from the position shown in the frame before, not from the last event: moves
    // to 3,0 and then 5,2 after a frame at 0,0 give d5,2.
    const std::vector<PhaseCase> cases = {
        {"tap over two frames",
         {{[] { Input::Press(10, 20); }, "Began@10,20 down held"},
          {nothing, "Stationary@10,20 held"},
          {[] { Input::Release(); }, "Ended@10,20 up"},
          {nothing, "none"}}},
        {"press and release between two frames still take two frames",
         {{[] { Input::Tap({10, 20}); }, "Began@10,20 down held"},
          {nothing, "Ended@10,20 up"},
          {nothing, "none"}}},
        {"moves add up within a frame and stop showing when the finger rests",
         {{[] { Input::Press(0, 0); }, "Began@0,0 down held"},
          {[] { Input::Move(3, 0), Input::Move(5, 2); }, "Moved@5,2 d5,2 held"},
          {nothing, "Stationary@5,2 held"}}},
        {"a move right after the press waits for the next frame",
         {{[] { Input::Press(0, 0), Input::Move(4, 4); }, "Began@0,0 down held"},
          {nothing, "Moved@4,4 d4,4 held"}}},
        {"moving away and back within a frame is no movement",
         {{[] { Input::Press(1, 1); }, "Began@1,1 down held"},
          {[] { Input::Move(9, 9), Input::Move(1, 1); }, "Stationary@1,1 held"}}},
        {"a move then a release end where the finger left",
         {{[] { Input::Press(0, 0); }, "Began@0,0 down held"},
          {[] { Input::Move(7, 0), Input::Release(); }, "Ended@7,0 d7,0 up"}}},
        {"a new press after a release shows only once the old touch is gone",
         {{[] { Input::Press(0, 0); }, "Began@0,0 down held"},
          {[] { Input::Release(), Input::Press(50, 50); }, "Ended@0,0 up"},
          {nothing, "Began@50,50 down held"}}},
        {"a cancel ends the touch without a separate release",
         {{[] { Input::Press(2, 2); }, "Began@2,2 down held"},
          {[] { Input::Cancel(); }, "Canceled@2,2 up"},
          {nothing, "none"}}},
        {"a release of a finger that is up does nothing",
         {{[] { Input::Release(); }, "none"}, {[] { Input::Press(1, 1); }, "Began@1,1 down held"}}},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole table, and some cases end with the finger still held, so
        // each case needs a reset of its own.
        Input::ResetForTests();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i].inject();
            Input::Update();
            EXPECT_EQ(Frame(), c.steps[i].expected) << c.name << ", frame " << i + 1;
        }
    }
}

TEST_F(InputTest, FingersAreIndependentAndOnlyFingerZeroIsTheMouse) {
    Input::Press(10, 10, 0);
    Input::Press(500, 500, 3);
    Input::Update();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(2).fingerId, 0) << "out of range reads as a default touch";

    Input::Release(0);
    Input::Move(520, 500, 3);
    Input::Update();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // FindTouch goes by finger id while GetTouch goes by index, so this lookup does not depend on
    // where finger 3 sits in the list.
    EXPECT_EQ(Input::FindTouch(3)->phase, TouchPhase::Moved);
    // A lifted finger stays listed for the one frame that reports Ended; this second update is
    // what removes it.
    Input::Update();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3) << "the remaining touch moves to index 0";
    EXPECT_FALSE(Input::GetMouseButton(0)) << "another finger is not the mouse";
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_EQ(Input::mousePosition(), (Vector3{10, 10, 0})) << "the mouse stays where finger 0 left";
}

TEST_F(InputTest, HoverMovesTheMouseWithoutATouch) {
    EXPECT_FALSE(Input::mousePresent());
    // Without a finger id the call means finger 0, which may hover. The mouse counts as present
    // only after such a move.
    Input::Move(300, 400);
    Input::Move(30, 40, 2);  // other fingers have no hover
    Input::Update();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_TRUE(Input::mousePresent());
    EXPECT_EQ(Input::mousePosition(), (Vector3{300, 400, 0}));
}
