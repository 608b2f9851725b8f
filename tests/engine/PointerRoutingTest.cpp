/*
 * Checks who hears a pointer press, its drags and its release: the world object that was pressed,
 * or a UI control above the world. The fixture installs a picker that stands for the world, and
 * its objects carry a logging component that turns each callback into a line of text. A test
 * injects input through Frame, which pushes it through Input and then the EventSystem, and
 * compares the collected lines. Input and EventSystem state is shared by the whole process, so it
 * is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/PointerEventData.h"
#include "engine/UI.h"

using namespace engine;

namespace {

// Writes each callback as "Object.what@x,y", with " dx,dy" added when the pointer moved, so a
// whole gesture compares as a list of strings. The log pointer must be set before the first event,
// because Note dereferences it unchecked.
struct PointerLog : Component {
    std::vector<std::string>* log = nullptr;
    PointerEventData last;
    void Note(const char* what, const PointerEventData& d) {
        std::ostringstream s;
        s << name() << "." << what << "@" << d.position.x << "," << d.position.y;
        if (!(d.delta == Vector2{})) s << " d" << d.delta.x << "," << d.delta.y;
        log->push_back(s.str());
        // Keeps a copy, so a test can look at the fields the text line leaves out after the
        // gesture has ended.
        last = d;
    }
    void OnPointerDown(const PointerEventData& d) override { Note("down", d); }
    void OnDrag(const PointerEventData& d) override { Note("drag", d); }
    void OnPointerUp(const PointerEventData& d) override { Note("up", d); }
};

class PointerRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::ResetForTests();
        EventSystem::Instance().ResetForTests();
        item_ = Make("Item");
        ground_ = Make("Ground");
        // The item covers x < 100; the ground is everywhere else.
        EventSystem::Instance().SetPicker([this](Vector2 p, Vector3* hit) -> GameObject* {
            // Counted so that the UI test can prove that the world was not consulted.
            ++picks_;
            *hit = {p.x, 0, p.y};
            // Reads item_ at call time, so a test may replace the item and the picker finds the
            // new one. A press at (50,50) gives the item with world hit (50,0,50); x = 100 already
            // belongs to the ground.
            return p.x < 100 ? item_.get() : ground_.get();
        });
    }
    void TearDown() override {
        EventSystem::Instance().ResetForTests();
        Input::ResetForTests();
    }
    std::shared_ptr<GameObject> Make(const std::string& name) {
        auto go = std::make_shared<GameObject>(name);
        go->AddComponent<PointerLog>()->log = &log_;
        return go;
    }
    // Runs one frame. Injection comes first, and Input must update before the EventSystem so that
    // routing sees this frame's input. Without an argument the pointer rests.
    void Frame(const std::function<void()>& inject = [] {}) {
        inject();
        Input::Update();
        EventSystem::Instance().Update();
    }

    std::vector<std::string> log_;
    std::shared_ptr<GameObject> item_, ground_;
    int picks_ = 0;
};

}  // namespace

TEST_F(PointerRoutingTest, DragStaysWithThePressedObjectAfterLeavingIt) {
    Frame([] { Input::Press(50, 50); });
    Frame([] { Input::Move(80, 50); });
    // The delta is measured from the previous position: (300,60) minus (80,50) gives the expected
    // d220,10.
    Frame([] { Input::Move(300, 60); });  // now over the ground
    Frame();                              // resting: no drag
    Frame([] { Input::Release(); });
    EXPECT_EQ(log_, (std::vector<std::string>{"Item.down@50,50", "Item.drag@80,50 d30,0",
                                              "Item.drag@300,60 d220,10", "Item.up@300,60"}));
    // This is the data of the up event, the last one the item received. It still describes the
    // press at (50,50), while currentHit has moved on to the ground.
    const PointerEventData& d = item_->GetComponent<PointerLog>()->last;
    EXPECT_EQ(d.pointerPress.get(), item_.get());
    EXPECT_EQ(d.pressPosition, (Vector2{50, 50}));
    EXPECT_EQ(d.pressHit.worldPosition, (Vector3{50, 0, 50}));
    EXPECT_EQ(d.currentHit.gameObject.get(), ground_.get()) << "what is under the pointer now";
    EXPECT_TRUE(d.dragging);
    EXPECT_EQ(EventSystem::Instance().PressedObject(0), nullptr);
}

// After each kind of removal the log must end with the down line: neither the move nor the release
// may reach the item, nor fall through to another object.
TEST_F(PointerRoutingTest, APressedObjectThatGoesAwayGetsNothingMore) {
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<GameObject>&)> remove;
    };
    const std::vector<Case> cases = {
        {"destroyed", [](std::shared_ptr<GameObject>& go) { go.reset(); }},
        {"queued for destruction", [](std::shared_ptr<GameObject>& go) { LifecycleAccess::SetPendingDestroy(*go); }},
        {"hidden", [](std::shared_ptr<GameObject>& go) { go->SetActive(false); }},
    };
    for (const auto& c : cases) {
        log_.clear();
        // The previous case removed or disabled the old item, so each case needs a new one.
        item_ = Make("Item");
        Frame([] { Input::Press(10, 10); });
        c.remove(item_);
        Frame([] { Input::Move(20, 10); });
        Frame([] { Input::Release(); });
        EXPECT_EQ(log_, (std::vector<std::string>{"Item.down@10,10"})) << c.name;
        // A resting frame separates this case's release from the next case's press.
        Frame();
    }
}

TEST_F(PointerRoutingTest, OnlyActiveEnabledComponentsHearThePointer) {
    auto* second = item_->AddComponent<PointerLog>();
    second->log = &log_;
    // Both loggers share one object name and one log, so a single line proves that exactly one of
    // them ran. The check on the second logger's data concerns the one left enabled.
    item_->GetComponent<PointerLog>()->SetEnabled(false);
    Frame([] { Input::Press(10, 10); });
    EXPECT_EQ(log_, (std::vector<std::string>{"Item.down@10,10"}));
    EXPECT_EQ(second->last.pointerId, 0);
}

TEST_F(PointerRoutingTest, ACancelReleasesTheObject) {
    Frame([] { Input::Press(10, 10); });
    Frame([] { Input::Cancel(); });
    // A cancel reaches the object as an ordinary up at the last known position, so a handler that
    // began something on down can finish it.
    EXPECT_EQ(log_, (std::vector<std::string>{"Item.down@10,10", "Item.up@10,10"}));
}

TEST_F(PointerRoutingTest, FingersArePressedSeparately) {
    Frame([] { Input::Press(10, 10, 0), Input::Press(500, 10, 1); });
    // Finger 1's move is injected before finger 0's release, yet the expected log has the release
    // first: the order of injection does not decide the order of callbacks.
    Frame([] { Input::Move(600, 10, 1), Input::Release(0); });
    EXPECT_EQ(log_, (std::vector<std::string>{"Item.down@10,10", "Ground.down@500,10", "Item.up@10,10",
                                              "Ground.drag@600,10 d100,0"}));
    EXPECT_EQ(EventSystem::Instance().PressedObject(1), ground_.get());
}

// Each case presses the Buy button at (20,20), changes one thing while it is held, and counts
// clicks after the release. The label is a child of Buy, so a release at (45,45), inside the
// label's rectangle, still counts as a release on Buy.
TEST_F(PointerRoutingTest, APressOverUIGoesToTheUIAndClicksOnlyOnReleaseOverTheSameButton) {
    struct Case {
        const char* name;
        Vector2 release;
        std::function<void(Button&)> beforeRelease;
        bool cancel;
        int clicks;
    };
    auto none = [](Button&) {};
    const std::vector<Case> cases = {
        {"released on the button", {20, 20}, none, false, 1},
        {"released on its label", {45, 45}, none, false, 1},
        {"released on the other button", {220, 20}, none, false, 0},
        {"released on nothing", {500, 500}, none, false, 0},
        {"dragged off and back", {21, 21}, none, false, 1},
        {"made not interactable while held", {20, 20}, [](Button& b) { b.interactable = false; }, false, 0},
        {"hidden while held", {20, 20}, [](Button& b) { b.gameObject()->SetActive(false); }, false, 0},
        {"canceled", {20, 20}, none, true, 0},
    };
    for (const auto& c : cases) {
        // Owns the case's objects; add returns raw pointers that stay valid while this vector
        // lives, even when it grows. Leaving the loop body drops the whole tree before the next
        // case builds its own.
        std::vector<std::shared_ptr<GameObject>> ui;
        auto add = [&](const std::string& name, GameObject* parent) {
            ui.push_back(std::make_shared<GameObject>(name));
            if (parent) ui.back()->transform()->SetParent(parent->transform(), false);
            return ui.back().get();
        };
        GameObject* canvas = add("Canvas", nullptr);
        canvas->AddComponent<Canvas>();
        auto* buy = add("Buy", canvas)->AddComponent<Button>();
        buy->SetRect({0, 0, 100, 100});
        auto* label = add("Label", buy->gameObject())->AddComponent<Text>();
        label->SetRect({40, 40, 20, 20});
        auto* other = add("Other", canvas)->AddComponent<Button>();
        other->SetRect({200, 0, 100, 100});
        int clicks = 0, otherClicks = 0;
        buy->onClick.AddListener([&] { ++clicks; });
        other->onClick.AddListener([&] { ++otherClicks; });
        log_.clear();
        picks_ = 0;

        Frame([] { Input::Press(20, 20); });
        EXPECT_TRUE(buy->isPressed()) << c.name;
        EXPECT_TRUE(EventSystem::Instance().IsPointerOverGameObject()) << c.name;
        // (700,700) lies outside every control, where the picker would answer with the ground. The
        // picker count below must stay 0 all the same, so a drag that began on the UI does not
        // turn to the world.
        if (std::string(c.name) == "dragged off and back") Frame([] { Input::Move(700, 700); });
        c.beforeRelease(*buy);
        // Move and release share a frame, so the release must be judged at the new position and
        // not where the button was pressed.
        Frame([&] {
            Input::Move(c.release);
            if (c.cancel) Input::Cancel();
            else Input::Release();
        });
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(otherClicks, 0) << c.name;
        EXPECT_FALSE(buy->isPressed()) << c.name;
        // The UI objects carry no logger here, so any line would have come from the item or the
        // ground.
        EXPECT_TRUE(log_.empty()) << c.name << ": the world got " << (log_.empty() ? "" : log_[0]);
        EXPECT_EQ(picks_, 0) << c.name << ": a UI press never asks the picker";
    }
}

TEST_F(PointerRoutingTest, UIPointerCallbacksGoToTheControlsObject) {
    auto go = std::make_shared<GameObject>("Hold");
    auto* button = go->AddComponent<Button>();
    button->SetRect({0, 0, 100, 100});
    // The label has no logger of its own. Lines that start with "Hold" therefore show that the
    // event went from the label up to the object that holds the button.
    go->AddComponent<PointerLog>()->log = &log_;
    auto label = std::make_shared<GameObject>("Label");
    label->transform()->SetParent(go->transform(), false);
    label->AddComponent<Text>()->SetRect({0, 0, 100, 100});
    Frame([] { Input::Press(10, 10); });  // lands on the label, which is drawn on top
    Frame([] { Input::Move(30, 10); });
    Frame([] { Input::Release(); });
    EXPECT_EQ(log_, (std::vector<std::string>{"Hold.down@10,10", "Hold.drag@30,10 d20,0", "Hold.up@30,10"}));
}
