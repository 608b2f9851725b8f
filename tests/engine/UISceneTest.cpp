/*
 * Loads small JSON scenes from disk and checks that the objects built from them behave as the text
 * says. The fixture first registers component types and action names, because a scene refers to
 * both by string. Load then writes the scene and a build list into a temporary directory and loads
 * it. Tests look objects up by name, drive them through Input and the event system or through
 * UI::Click, and read back the results. Broken scenes go through Validate, which hands back an
 * error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/ComponentRegistry.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/ParticleSystem.h"
#include "engine/RegisterUIComponents.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Receives the calls bound in the scene. It keeps the arguments in order, so a test can tell a
// missing call, a repeated call and a wrong value apart.
struct Counter : Component {
    int clicks = 0;
    std::vector<bool> flags;
    void Add() { ++clicks; }
    void Set(bool on) { flags.push_back(on); }
};

// Controller stands after the controls that name it as target, so a binding may refer to an object
// defined later. Volume's value of 20 lies above its max of 10, which makes the load clamp it.
const char* kScene = R"({"objects": [
  {"name": "Hud", "ui": {"kind": "canvas", "sortOrder": 2}, "children": [
    {"name": "BuyButton", "ui": {"kind": "button", "rect": [40, 1700, 300, 120], "text": "Free",
      "onClick": [{"target": "Controller", "call": "Counter.Add"}]}},
    {"name": "Sound", "ui": {"kind": "toggle", "rect": [40, 100, 100, 100], "isOn": false,
      "onValueChanged": [{"target": "Controller", "call": "Counter.Set"}]}},
    {"name": "Volume", "ui": {"kind": "slider", "rect": [200, 100, 400, 50], "min": 0, "max": 10, "value": 20}},
    {"name": "Money", "ui": {"kind": "text", "rect": [0, 1800, 1080, 100], "text": "0", "alignment": "UpperRight",
      "raycastTarget": false}}]},
  {"name": "Controller", "components": [{"type": "Counter"}]},
  {"name": "Wheel", "components": [{"type": "ParticleSystem", "rateOverTime": 6, "startSpeed": [2, 4]},
    {"type": "AudioSource", "clip": "engine", "loop": true, "playOnAwake": false}]}
]})";

class UISceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUIComponents(ComponentRegistry::Instance());
        ComponentRegistry::Instance().Register<Counter>("Counter");
        // The reset must come before the registrations, or it would wipe them. Both must come
        // before a load, since an unknown action name is refused.
        UIActions::ResetForTests();
        UIActions::Register<Counter>("Counter.Add", &Counter::Add);
        UIActions::Register<Counter>("Counter.Set", &Counter::Set);
        SceneManager::Instance().ResetForTests();
        Input::ResetForTests();
        EventSystem::Instance().ResetForTests();
    }
    void TearDown() override {
        SceneManager::Instance().ResetForTests();
        UIActions::ResetForTests();
        EventSystem::Instance().ResetForTests();
        Input::ResetForTests();
    }
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller reads it.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    void Load(const std::string& scene) {
        Write("scene.json", scene);
        Write("build.json", R"({"scenes": ["scene.json"]})");
        ASSERT_TRUE(SceneManager::Instance().LoadBuild(dir_ / "build.json"));
        ASSERT_TRUE(SceneManager::Instance().LoadSceneImmediate(0));
    }
    static void Frame() {
        // Input goes first so that the event system works on this frame's pointer state.
        Input::Update();
        EventSystem::Instance().Update();
    }
    testsupport::TempDir dir_{"uiscene"};
};

}  // namespace

TEST_F(UISceneTest, SceneControlsCallTheActionsNamedInTheFile) {
    Load(kScene);
    auto& sm = SceneManager::Instance();
    auto* counter = sm.Find("Controller")->GetComponent<Counter>();
    auto* buy = sm.Find("BuyButton")->GetComponent<Button>();
    ASSERT_NE(buy, nullptr);
    ASSERT_NE(buy->label(), nullptr);
    EXPECT_EQ(buy->label()->text, "Free");
    EXPECT_EQ(buy->canvas()->sortOrder, 2);
    EXPECT_EQ(buy->label()->screenRect(), (Rect{40, 1700, 300, 120})) << "the label shares the button's rect";

    Input::Tap({45, 1705});  // on the button; its label does not take the press
    Frame();
    Frame();
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_TRUE(UI::Click("BuyButton"));
    EXPECT_EQ(counter->clicks, 2);

    EXPECT_TRUE(UI::Click("Sound"));
    // Sound starts off, so one click passes true. The single entry also shows that loading isOn
    // did not call the listener.
    EXPECT_EQ(counter->flags, (std::vector<bool>{true}));

    EXPECT_FLOAT_EQ(sm.Find("Volume")->GetComponent<Slider>()->value(), 10) << "clamped on load";
    // The point is inside Money (x 0 to 1080, y 1800 to 1900) and right of BuyButton, so
    // raycastTarget alone decides the answer.
    Input::Move({1000, 1850});
    Frame();
    EXPECT_FALSE(EventSystem::Instance().IsPointerOverGameObject()) << "the money label is no raycast target";
    EXPECT_EQ(sm.Find("Money")->GetComponent<Text>()->alignment, TextAlignment::UpperRight);

    auto* ps = sm.Find("Wheel")->GetComponent<ParticleSystem>();
    EXPECT_EQ(ps->emission.rateOverTime.Evaluate(), 6);
    EXPECT_EQ(ps->main.startSpeed.constantMax, 4);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(sm.Find("Wheel")->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(UISceneTest, ABoundCallWhoseTargetIsGoneIsSkippedWithAWarning) {
    Load(kScene);
    auto& sm = SceneManager::Instance();
    // The target still exists but is inactive, which is enough to skip the call. The click itself
    // still counts as done, because the button is active.
    sm.Find("Controller")->SetActive(false);
    testsupport::ConsoleCapture console;
    EXPECT_TRUE(UI::Click("BuyButton"));
    EXPECT_EQ(console.Count(LogType::Warning, "Controller"), 1u);
}

TEST_F(UISceneTest, BadUIFieldsRefuseTheSceneNamingTheField) {
    // Pairs a ui object with text its error must contain. For min 5 with max 1 the blame falls on
    // max, and isOn refuses the number 1 instead of reading it as true.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"kind": "button", "onClick": [{"target": "X", "call": "Nope.Nothing"}]})", "unknown action 'Nope.Nothing'"},
        {R"({"kind": "button", "onClick": [{"target": "X"}]})", "field 'onClick'"},
        {R"({"kind": "image", "rect": [1, 2, 3]})", "field 'rect'"},
        {R"({"kind": "image", "rect": [0, 0, -5, 10]})", "field 'rect'"},
        {R"({"kind": "slider", "min": 5, "max": 1})", "field 'max'"},
        {R"({"kind": "text", "alignment": "Sideways"})", "field 'alignment'"},
        {R"({"kind": "canvas", "renderMode": "paper"})", "field 'renderMode'"},
        {R"({"kind": "image", "imageType": "tiled"})", "field 'imageType'"},
        {R"({"kind": "toggle", "isOn": 1})", "field 'isOn'"},
    };
    for (const auto& [ui, expected] : cases) {
        const auto file = Write("bad.json", R"({"objects": [{"name": "X", "ui": )" + ui + "}]}");
        const auto error = SceneManager::Instance().Validate(file);
        // Ends the test if a bad scene is accepted, since the next lines dereference the error.
        ASSERT_TRUE(error.has_value()) << ui;
        EXPECT_NE(error->find(expected), std::string::npos) << *error;
        EXPECT_NE(error->find("object 'X'"), std::string::npos) << *error;
    }
}
