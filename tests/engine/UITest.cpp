/*
 * Checks hit testing, draw order, rectangles, controls and event lists on objects built directly
 * in code, without a scene file. The fixture creates the objects and owns them, while the tests
 * hold plain pointers. Pointer input takes two steps: Input::Update takes in a queued move, press
 * or release, and EventSystem::Update then delivers it to the controls. Queries such as
 * UI::Raycast and calls such as UI::Click need neither step. Input and the event system are shared
 * between tests, so both are reset before and after each one.
 */
#include "engine/UI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "support/ConsoleCapture.h"

using namespace engine;

namespace {

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::ResetForTests();
        EventSystem::Instance().ResetForTests();
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so an element the event system may
        // still refer to is alive during the reset.
        EventSystem::Instance().ResetForTests();
        Input::ResetForTests();
    }

    // The returned pointer stays valid until objects_ is cleared or the fixture ends: when the
    // vector grows it moves the shared pointers, not the objects. Without a parent the object is a
    // root.
    GameObject* Object(const std::string& name, GameObject* parent = nullptr) {
        objects_.push_back(std::make_shared<GameObject>(name));
        GameObject* go = objects_.back().get();
        if (parent != nullptr) go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    template <typename T>
    T* Element(const std::string& name, Rect rect, GameObject* parent = nullptr) {
        T* e = Object(name, parent)->AddComponent<T>();
        e->SetRect(rect);
        return e;
    }
    static std::string NameAt(Vector2 p) {
        UIElement* e = UI::Raycast(p);
        return e ? e->gameObject()->name() : "none";
    }
    // Puts the mouse at p without pressing.
    static void Hover(Vector2 p) {
        Input::Move(p);
        // The event system is not updated here, as the pointer-over query is expected to answer
        // from the input state alone.
        Input::Update();
    }

    std::vector<std::shared_ptr<GameObject>> objects_;
};

}  // namespace

TEST_F(UITest, TopmostElementFollowsCanvasOrderThenHierarchy) {
    // The high canvas is created first so that only its sort order can put it on top.
    GameObject* high = Object("HighCanvas");
    high->AddComponent<Canvas>()->sortOrder = 5;
    Element<Image>("High", {50, 50, 10, 10}, high);
    GameObject* low = Object("LowCanvas");
    low->AddComponent<Canvas>();
    auto* panel = Element<Image>("Panel", {0, 0, 100, 100}, low);
    Element<Image>("Child", {10, 10, 20, 20}, panel->gameObject());
    Element<Image>("Sibling", {0, 0, 40, 40}, low);

    // At (15, 15) Panel, Child and Sibling overlap, and the last in hierarchy order wins. (45, 20)
    // is past Child's right edge at 30 and Sibling's at 40, which leaves Panel. At x = 100 even
    // Panel is missed, because a rect's right edge does not belong to it.
    const std::vector<std::pair<Vector2, std::string>> cases = {
        {{15, 15}, "Sibling"},  // a later sibling covers the earlier one's whole subtree
        {{35, 35}, "Sibling"},
        {{55, 55}, "High"},     // higher sort order wins over creation and hierarchy
        {{60, 80}, "Panel"},    // right edge of High is outside it
        {{45, 20}, "Panel"},
        {{100, 50}, "none"},
    };
    for (const auto& [p, name] : cases) EXPECT_EQ(NameAt(p), name) << "at " << p.x << "," << p.y;

    // Hits come topmost first, the opposite of the draw list below, where a parent precedes its
    // children and later entries paint over earlier ones.
    std::vector<std::string> all;
    for (UIElement* e : UI::RaycastAll({15, 15})) all.push_back(e->gameObject()->name());
    EXPECT_EQ(all, (std::vector<std::string>{"Sibling", "Child", "Panel"}));

    std::vector<std::string> drawn;
    for (UIElement* e : UI::DrawList()) drawn.push_back(e->gameObject()->name());
    EXPECT_EQ(drawn, (std::vector<std::string>{"Panel", "Child", "Sibling", "High"}));
}

TEST_F(UITest, ChildRectsFollowTheirParentElement) {
    auto* panel = Element<Image>("Panel", {100, 200, 500, 500});
    GameObject* plain = Object("Group", panel->gameObject());  // no UI element: skipped
    auto* child = Element<Image>("Child", {10, 20, 30, 40}, plain);
    // Offsets add up along the parent elements: 100 + 10 and 200 + 20. Group has no rectangle and
    // adds nothing.
    EXPECT_EQ(child->screenRect(), (Rect{110, 220, 30, 40}));
    // Replaces the panel's position instead of adding to it, so the child moves to 0 + 10 and -60
    // + 20. The child's own rect is untouched, and negative screen positions are allowed.
    panel->SetAnchoredPosition({0, -60});
    EXPECT_EQ(child->screenRect(), (Rect{10, -40, 30, 40}));

    // Two UI components on one object share its rectangle.
    auto* label = child->gameObject()->AddComponent<Text>();
    label->SetSize({99, 11});
    EXPECT_EQ(child->rect(), (Rect{10, 20, 99, 11}));
}

TEST_F(UITest, PointerOverUIIgnoresHiddenDisabledAndNonTargetElements) {
    // One change to a fresh, visible canvas and image, with the answer expected for a pointer
    // inside the image. Alpha plays no part in hit testing; raycastTarget is the switch for that.
    struct Case {
        const char* name;
        std::function<void(Image&, Canvas&)> change;
        bool over;
    };
    const std::vector<Case> cases = {
        {"visible target", [](Image&, Canvas&) {}, true},
        {"object hidden", [](Image& i, Canvas&) { i.gameObject()->SetActive(false); }, false},
        {"parent hidden", [](Image&, Canvas& c) { c.gameObject()->SetActive(false); }, false},
        {"component disabled", [](Image& i, Canvas&) { i.SetEnabled(false); }, false},
        {"not a raycast target", [](Image& i, Canvas&) { i.raycastTarget = false; }, false},
        {"canvas disabled", [](Image&, Canvas& c) { c.SetEnabled(false); }, false},
        {"world-space canvas", [](Image&, Canvas& c) { c.renderMode = RenderMode::World; }, false},
        {"being destroyed",
         [](Image& i, Canvas&) { LifecycleAccess::SetPendingDestroy(*i.gameObject()); }, false},
        {"fully transparent still blocks", [](Image& i, Canvas&) { i.color.a = 0; }, true},
    };
    for (const auto& c : cases) {
        // Releases the previous case's objects, so this case's image is the one at (50, 50). The
        // input reset also forgets the last pointer position, which the first check below relies
        // on.
        objects_.clear();
        Input::ResetForTests();
        GameObject* root = Object("Canvas");
        auto* canvas = root->AddComponent<Canvas>();
        auto* image = Element<Image>("Image", {0, 0, 100, 100}, root);
        c.change(*image, *canvas);

        EXPECT_FALSE(EventSystem::Instance().IsPointerOverGameObject()) << c.name << ": no pointer seen yet";
        Hover({50, 50});
        EXPECT_EQ(EventSystem::Instance().IsPointerOverGameObject(), c.over) << c.name;
        // Finger 2 is tracked apart from the mouse and has to be asked for by its id.
        Input::Press({50, 50}, 2);
        Input::Update();
        EXPECT_EQ(EventSystem::Instance().IsPointerOverGameObject(2), c.over) << c.name << ", finger 2";
    }
    Hover({500, 500});
    EXPECT_FALSE(EventSystem::Instance().IsPointerOverGameObject()) << "outside every element";
}

TEST_F(UITest, SliderClampsRoundsAndReportsChanges) {
    struct Case {
        const char* name;
        float min, max;
        bool whole;
        std::function<void(Slider&)> act;
        float value;
        std::vector<float> events;
    };
    // Raising min to 5 over a value of 3 pushes the value up and reports it, hence {3, 5}.
    // Lowering max to 1 under a min of 4 pulls the value down to 1. The normalized case gives 10 +
    // 0.25 * (20 - 10) = 12.5. NaN leaves the value alone and reports nothing.
    const std::vector<Case> cases = {
        {"above max", 0, 1, false, [](Slider& s) { s.SetValue(5); }, 1, {1}},
        {"below min at min already", 0, 1, false, [](Slider& s) { s.SetValue(-3); }, 0, {}},
        {"whole numbers round", 0, 10, true, [](Slider& s) { s.SetValue(3.6f); }, 4, {4}},
        {"same value twice", 0, 10, false, [](Slider& s) { s.SetValue(2), s.SetValue(2); }, 2, {2}},
        {"without notify", 0, 10, false, [](Slider& s) { s.SetValueWithoutNotify(7); }, 7, {}},
        {"not a number", 2, 10, false, [](Slider& s) { s.SetValue(std::nanf("")); }, 2, {}},
        {"min raised past value", 0, 10, false, [](Slider& s) { s.SetValue(3), s.SetMinValue(5); }, 5, {3, 5}},
        {"max lowered below min", 4, 10, false, [](Slider& s) { s.SetMaxValue(1); }, 1, {1}},
        {"normalized", 10, 20, false, [](Slider& s) { s.SetNormalizedValue(0.25f); }, 12.5f, {12.5f}},
    };
    for (const auto& c : cases) {
        auto* s = Element<Slider>("Slider", {0, 0, 100, 10});
        // The range is set before the listener is added, so value changes it causes, such as the
        // rise to a min of 2, are not recorded. Max goes before min so that a min like 10 does not
        // meet a lower max.
        s->SetMaxValue(c.max);
        s->SetMinValue(c.min);
        s->SetWholeNumbers(c.whole);
        std::vector<float> events;
        s->onValueChanged.AddListener([&](float v) { events.push_back(v); });
        c.act(*s);
        EXPECT_FLOAT_EQ(s->value(), c.value) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST_F(UITest, SliderFollowsThePointerAcrossItsRect) {
    auto* panel = Element<Image>("Panel", {100, 0, 400, 400});
    auto* s = Element<Slider>("Volume", {100, 100, 200, 20}, panel->gameObject());  // screen x 200..400
    s->SetMaxValue(10);
    std::vector<float> events;
    s->onValueChanged.AddListener([&](float v) { events.push_back(v); });

    // (250 - 200) / 200 = 0.25 of the width, times a max of 10, gives 2.5.
    Input::Press(250, 110);  // a quarter in: the handle jumps there
    Input::Update();
    EventSystem::Instance().Update();
    EXPECT_FLOAT_EQ(s->value(), 2.5f);
    EXPECT_TRUE(s->isPressed());
    Input::Move(900, 500);  // far outside: still the slider's press, clamped
    Input::Update();
    EventSystem::Instance().Update();
    EXPECT_FLOAT_EQ(s->value(), 10);
    s->interactable = false;
    // The slider's left edge would give 0 if the drag were followed, so an unchanged 10 proves it
    // was ignored. The release below still ends the press.
    Input::Move(200, 110);
    Input::Update();
    EventSystem::Instance().Update();
    EXPECT_FLOAT_EQ(s->value(), 10) << "a slider that is not interactable ignores the drag";
    Input::Release();
    Input::Update();
    EventSystem::Instance().Update();
    EXPECT_FALSE(s->isPressed());
    EXPECT_EQ(events, (std::vector<float>{2.5f, 10}));
}

TEST_F(UITest, ToggleFlipsOnClickAndReportsOnlyChanges) {
    auto* t = Element<Toggle>("Vibration", {0, 0, 50, 50});
    std::vector<bool> events;
    t->onValueChanged.AddListener([&](bool on) { events.push_back(on); });
    // A toggle starts on, so this changes nothing and reports nothing. The two clicks then report
    // false and true, and the silent set leaves it off without a third event.
    t->SetIsOn(true);  // already on
    EXPECT_TRUE(UI::Click(t->gameObject()));
    EXPECT_TRUE(UI::Click("Vibration"));
    t->SetIsOnWithoutNotify(false);
    EXPECT_EQ(events, (std::vector<bool>{false, true}));
    EXPECT_FALSE(t->isOn());
}

TEST_F(UITest, ProgrammaticClickNeedsAVisibleInteractableControl) {
    auto* b = Element<Button>("Buy", {0, 0, 50, 50});
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    Element<Image>("Decor", {0, 0, 50, 50});

    EXPECT_TRUE(UI::Click("Buy"));
    b->interactable = false;
    EXPECT_FALSE(UI::Click("Buy"));
    b->interactable = true;
    b->gameObject()->SetActive(false);
    // Passing the object itself rules out a failed name lookup as the cause: being inactive is
    // what refuses the click.
    EXPECT_FALSE(UI::Click(b->gameObject()));
    EXPECT_FALSE(UI::Click("Decor")) << "an image is not a control";
    EXPECT_FALSE(UI::Click("Nobody"));
    EXPECT_FALSE(UI::Click(static_cast<GameObject*>(nullptr)));
    // Refused clicks must also leave the listener uncalled, so the count stays at the one accepted
    // click.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ListenersRunInOrderAndOneThatThrowsDoesNotStopTheRest) {
    testsupport::ConsoleCapture console;
    UIEvent<> event;
    std::vector<std::string> log;
    // Declared ahead of the first listener, which captures it by reference. It gets its real value
    // from the second AddListener, before Invoke runs.
    UIEvent<>::Token second = 0;
    event.AddListener([&] {
        log.push_back("first");
        event.RemoveListener(second);  // takes effect at the next Invoke
    });
    second = event.AddListener([&] { log.push_back("second"); });
    // The exception must not escape Invoke. It is logged as an error, once per Invoke, which makes
    // two.
    event.AddListener([&] { throw std::runtime_error("boom"); });
    event.AddListener([&] { log.push_back("last"); });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "last", "first", "last"}));
    EXPECT_EQ(console.Count(LogType::Error, "boom"), 2u);
    // The token was already removed during the first Invoke, so removing it again reports false.
    EXPECT_FALSE(event.RemoveListener(second));
}
