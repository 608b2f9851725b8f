// The small scene effects: the sky blend between zones, the background blur, the
// camera follow, the pointer hand, the tap hint, the hand-over on hiding, and the
// scene fields of every effect type. Each test builds a small scene of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Animation/GetBlur.h"
#include "Scripts/ActivateOnDeactivate.h"
#include "Scripts/CamFollow.h"
#include "Scripts/GameComponents.h"
#include "Scripts/HandUI.h"
#include "Scripts/SceneVisualSettings.h"
#include "Scripts/SceneVisuals.h"
#include "Scripts/TapTapHand.h"
#include "engine/ComponentRegistry.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Layers.h"
#include "engine/Physics.h"
#include "engine/PostProcessVolume.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Scheduler.h"
#include "engine/Skybox.h"
#include "engine/UI.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

using engine::Color;
using engine::Input;
using engine::SceneManager;
using engine::Vector3;
using nlohmann::json;

namespace {

// Each test describes its scene as JSON. Load writes it to a file and loads it through
// SceneManager, Start also runs the first frame, and Frames then moves the virtual time on by
// fixed steps. Obj and Get look things up by name in the scene that is current at that moment, so
// pointers taken from them must not be used after another Load.
class SceneEffectsTest : public ::testing::Test {
protected:
    // One fixed step per frame, so a zone seen in a step is blended to in that frame.
    static constexpr double kStep = 0.02;

    // The singletons are cleared before the runtime is built, and the game's component types are
    // registered before a test loads a scene that names them.
    void SetUp() override {
        Reset();
        runtime_ = std::make_unique<engine::Runtime>(clock_);
        RegisterGameComponents(engine::ComponentRegistry::Instance());
    }
    // The runtime goes first, while the singletons still hold their state, and only then are they
    // cleared for the next test.
    void TearDown() override {
        runtime_.reset();
        Reset();
    }
    // These objects are shared by the whole process and outlive the fixture, so scenes, physics,
    // input and events would otherwise leak from one test into the next.
    static void Reset() {
        SceneManager::Instance().ResetForTests();
        engine::Physics::ResetForTests();
        Input::ResetForTests();
        engine::EventSystem::Instance().ResetForTests();
    }

    // Returns false when the scene is refused, with the reason in the captured console. Each call
    // writes a file of its own, Scene0.json, Scene1.json and so on, and makes it the only scene of
    // the build, at index 0. The stream is a temporary, so the file is complete before it is
    // loaded.
    bool Load(const json& objects) {
        const auto file = dir_.path() / ("Scene" + std::to_string(loads_++) + ".json");
        std::ofstream(file) << json{{"objects", objects}}.dump(1);
        auto& scenes = SceneManager::Instance();
        scenes.SetBuild({engine::SceneInfo{"Effects", file, 0}});
        return scenes.LoadSceneImmediate(0);
    }
    // One frame has already run when this returns, so what a test reads next is the state after
    // the first update and not the bare scene data.
    void Start(const json& objects) {
        ASSERT_TRUE(Load(objects)) << ::testing::PrintToString(console_.Texts(engine::LogType::Error));
        Frames(1);
    }
    void Frames(int n) { runtime_->app().RunFrames(n, kStep); }
    // Inactive objects are found as well, which the tests for hidden popups need. Objects waiting
    // to be destroyed are skipped, so a leftover of the same name is not returned. The result is
    // null when nothing matches.
    engine::GameObject* Obj(const std::string& name) const {
        for (engine::GameObject* go : SceneManager::Instance().AllObjects()) {
            if (go->name() == name && !go->IsPendingDestroy()) return go;
        }
        return nullptr;
    }
    template <typename T>
    T* Get(const std::string& name) const {
        engine::GameObject* go = Obj(name);
        return go != nullptr ? go->GetComponent<T>() : nullptr;
    }

    engine::VirtualClock clock_;
    std::unique_ptr<engine::Runtime> runtime_;
    testsupport::TempDir dir_{"effects"};
    testsupport::ConsoleCapture console_;
    int loads_ = 0;
};

// Writes four numbers, alpha included, in the array form that the scene's colour fields take.
json Rgb(const Color& c) { return {c.r, c.g, c.b, c.a}; }

void ExpectColor(const Color& actual, const Color& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
    EXPECT_NEAR(actual.a, expected.a, 1e-4f);
}

// ---- sky zones ----

const Color kSky1{0.1f, 0.2f, 0.3f, 1}, kSky2{0.9f, 0.8f, 0.7f, 1};  // neither zone's
const Color kA1{1, 0, 0, 1}, kA2{0, 0, 1, 1};
const Color kB1{0, 1, 0, 1}, kB2{1, 1, 0, 1};
constexpr float kSpeed = 3;

// Zones A (z 0..10) and B (z 10..20) under a roof on the default layer that the zone ray
// must look through, and the car over A with its front 1 ahead. The zones are on the
// "Ignore Raycast" layer, as in the levels, so that pointer picks pass through them.
json SkyScene(bool withSky) {
    json objects = json::array();
    if (withSky) {
        objects.push_back({{"name", "Sky"},
                           {"components", {{{"type", "Skybox"}, {"colors", {{"_Color1", Rgb(kSky1)}, {"_Color2", Rgb(kSky2)}}}}}}});
    }
    // Centred on z 10 and 40 deep, the roof reaches from z -10 to 30 and so covers both zones and
    // each place where the car is put.
    objects.push_back({{"name", "Roof"}, {"pos", {0, 3, 10}}, {"collider", {{"box", {0, 0, 0, 20, 0.2, 40}}}}});
    auto zone = [](const std::string& name, float z, const Color& c1, const Color& c2) {
        return json{{"name", name},
                    {"layer", "Ignore Raycast"},
                    {"pos", {0, 0, z}},
                    {"collider", {{"box", {0, 0, 0, 10, 0.2, 10}}}},
                    {"components", {{{"type", "SceneVisualSettings"}, {"skyboxColor1", Rgb(c1)}, {"skyboxColor2", Rgb(c2)}}}}};
    };
    objects.push_back(zone("ZoneA", 5, kA1, kA2));
    objects.push_back(zone("ZoneB", 15, kB1, kB2));
    // The car stands at z 4 and its child Front at z 5, the middle of zone A. Its settings already
    // name ZoneA, so the first frames find no change of zone and no blend begins. The mask holds
    // only the zones' layer, which leaves the roof out.
    objects.push_back({{"name", "Car"},
                       {"pos", {0, 0.5, 4}},
                       {"components",
                        {{{"type", "SceneVisuals"},
                          {"settings", "ZoneA"},
                          {"mask", {"Ignore Raycast"}},
                          {"colorChangeSpeed", kSpeed},
                          {"frontRay", "Front"}}}},
                       {"children", {{{"name", "Front"}, {"pos", {0, 0, 1}}}}}});
    return objects;
}

}  // namespace

TEST_F(SceneEffectsTest, CrossingAZoneBlendsFromTheCurrentSkyAndCrossingBackMidwayReverses) {
    Start(SkyScene(true));
    engine::SkyMaterial* sky = engine::Skybox::SceneMaterial();
    ASSERT_NE(sky, nullptr);
    auto* visuals = Get<SceneVisuals>("Car");
    engine::Transform* car = Obj("Car")->transform();

    Frames(5);  // over the starting zone: the sky is left as the scene made it
    EXPECT_EQ(sky->GetColor("_Color1"), kSky1);
    EXPECT_EQ(sky->GetColor("_Color2"), kSky2);
    // No blend was ever started, because the zone under the front is the one the car already
    // holds.
    EXPECT_FALSE(visuals->blendRoutine);

    // The share of the remaining way covered in one frame: 3 * 0.02 = 0.06.
    const float t = kSpeed * static_cast<float>(kStep);
    // The expected colours live outside the lambda and carry over from one call to the next. The
    // way back to A is thus expected to start from the half-blended sky and not from B's colours.
    Color e1 = kSky1, e2 = kSky2;
    auto expectFrames = [&](int n, const Color& to1, const Color& to2) {
        for (int i = 0; i < n; ++i) {
            Frames(1);
            // Each step starts from the last result, so the blend slows as it nears its goal. On
            // the way to B the green of _Color1 goes from 0.2 to 0.248 and then to 0.29312.
            e1 = Color::Lerp(e1, to1, t);
            e2 = Color::Lerp(e2, to2, t);
            ExpectColor(sky->GetColor("_Color1"), e1, "_Color1");
            ExpectColor(sky->GetColor("_Color2"), e2, "_Color2");
        }
    };

    // The front is now at z 14.5, inside B's 10 to 20. The change must be noticed and the first
    // step taken within one frame, since the expected colours move from the very first one.
    car->SetPosition({0, 0.5, 13.5});  // the front is over B
    expectFrames(4, kB1, kB2);
    EXPECT_EQ(visuals->settings, Get<SceneVisualSettings>("ZoneB"));
    EXPECT_TRUE(engine::IsRoutineRunning(visuals->blendRoutine));

    // After four steps 0.94^4, about 78 percent, of the way to B is still left, so the blend is
    // caught well before its end and has to turn around.
    car->SetPosition({0, 0.5, 4});  // back over A before the sky got to B
    expectFrames(3, kA1, kA2);
    EXPECT_EQ(visuals->settings, Get<SceneVisualSettings>("ZoneA"));

    // Steps of 6 percent of the rest only creep up on the goal, so the blend must have an end of
    // its own. After 600 frames the colours are at rest and the routine is no longer running.
    Frames(600);
    ExpectColor(sky->GetColor("_Color1"), kA1, "_Color1 at rest");
    ExpectColor(sky->GetColor("_Color2"), kA2, "_Color2 at rest");
    EXPECT_FALSE(engine::IsRoutineRunning(visuals->blendRoutine));
}

// The zone change and the colouring are separate: the car takes over ZoneB's settings even with no
// sky to paint, and the blend is over within the same frame without an error in the log.
TEST_F(SceneEffectsTest, WithoutASkyTheZoneStillChangesAndTheBlendEndsAtOnce) {
    Start(SkyScene(false));
    auto* visuals = Get<SceneVisuals>("Car");
    Obj("Car")->transform()->SetPosition({0, 0.5, 13.5});
    Frames(1);
    EXPECT_EQ(visuals->settings, Get<SceneVisualSettings>("ZoneB"));
    EXPECT_FALSE(engine::IsRoutineRunning(visuals->blendRoutine));
    EXPECT_TRUE(console_.Texts(engine::LogType::Error).empty());
}

// The scene sky is looked up anew at each call. It passes from First to Second once First's object
// is inactive, and to none once Second's component is disabled, so either switch is enough to rule
// a Skybox out.
TEST_F(SceneEffectsTest, TheSceneSkyIsTheFirstLiveSkybox) {
    Start({{{"name", "First"}, {"components", {{{"type", "Skybox"}, {"colors", {{"_Color1", {1, 0, 0}}}}}}}},
           {{"name", "Second"}, {"components", {{{"type", "Skybox"}, {"colors", {{"_Color1", {0, 1, 0}}}}}}}}});
    // A colour given as three numbers is read with an alpha of 1.
    EXPECT_EQ(engine::Skybox::SceneMaterial()->GetColor("_Color1"), (Color{1, 0, 0, 1}));
    // A material knows only the colours its scene entry lists.
    EXPECT_FALSE(engine::Skybox::SceneMaterial()->HasColor("_Color2"));
    Obj("First")->SetActive(false);
    EXPECT_EQ(engine::Skybox::SceneMaterial()->GetColor("_Color1"), (Color{0, 1, 0, 1}));
    Obj("Second")->GetComponent<engine::Skybox>()->SetEnabled(false);
    EXPECT_EQ(engine::Skybox::SceneMaterial(), nullptr);
}

// ---- background blur ----

TEST_F(SceneEffectsTest, APopupBlursTheSceneWhileShownEvenWhenItWakesBeforeTheCamera) {
    // Both popups come before the camera in the file, so they wake before it does.
    Start({{{"name", "OpenPopup"}, {"components", {{{"type", "GetBlur"}}}}},
           {{"name", "Popup"}, {"active", false}, {"components", {{{"type", "GetBlur"}}}}},
           {{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"components",
             {{{"type", "Camera"}}, {{"type", "PostProcessVolume"}, {"depthOfField", {{"active", false}}}}}}}});
    engine::DepthOfField* dof = Get<engine::PostProcessVolume>("Main Camera")->GetDepthOfField();
    ASSERT_NE(dof, nullptr);
    // The scene file has the depth of field off, so it was the open popup that turned it on,
    // although the popup woke before the camera.
    EXPECT_TRUE(dof->active);
    Obj("OpenPopup")->SetActive(false);
    EXPECT_FALSE(dof->active);
    // This popup was inactive in the file and is shown for the first time now, long after the
    // camera woke: the opposite order to OpenPopup.
    Obj("Popup")->SetActive(true);
    EXPECT_TRUE(dof->active);
    Obj("Popup")->SetActive(false);
    EXPECT_FALSE(dof->active);
}

// The volume has no depthOfField entry, so the popup finds the volume but no effect in it. Showing
// and hiding the popup must both cope with that null and log nothing.
TEST_F(SceneEffectsTest, APopupLeavesACameraWithoutDepthOfFieldAlone) {
    Start({{{"name", "Main Camera"},
            {"tag", "MainCamera"},
            {"components", {{{"type", "Camera"}}, {{"type", "PostProcessVolume"}}}}},
           {{"name", "Popup"}, {"components", {{{"type", "GetBlur"}}}}}});
    auto* blur = Get<GetBlur>("Popup");
    EXPECT_TRUE(blur->m_Volume);
    EXPECT_EQ(blur->m_DepthOfField, nullptr);
    Obj("Popup")->SetActive(false);
    EXPECT_TRUE(console_.Texts(engine::LogType::Error).empty());
}

// ---- camera follow ----

TEST_F(SceneEffectsTest, TheCameraEasesTowardTheTargetPlusItsOffset) {
    struct Case {
        bool referenceFirstOffset;
        Vector3 offset;  // what ends up in use
    };
    // The camera starts at (0, 10, -10) with the car at the origin. With referenceFirstOffset that
    // distance becomes the offset and the field's (0, 5, -5) is dropped; without it the field is
    // used as written.
    const std::vector<Case> cases = {{true, {0, 10, -10}}, {false, {0, 5, -5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referenceFirstOffset);
        // Each case needs a world of its own within the one test. TearDown comes first because the
        // fixture's SetUp, or the previous case, has already built one.
        TearDown();
        SetUp();
        Start({{{"name", "Car"}, {"pos", {0, 0, 0}}},
               {{"name", "Cam"},
                {"pos", {0, 10, -10}},
                {"components",
                 {{{"type", "CamFollow"},
                   {"target", "Car"},
                   {"offset", {0, 5, -5}},
                   {"referenceFirstOffset", c.referenceFirstOffset},
                   {"speed", 2}}}}}});
        auto* follow = Get<CamFollow>("Cam");
        engine::Transform* cam = Obj("Cam")->transform();
        EXPECT_EQ(follow->offset, c.offset);
        Obj("Car")->transform()->SetPosition({0, 0, 10});
        // Read from the camera and not from the scene data: when the field's offset is in use, the
        // frame run by Start has already eased the camera away from where the file put it.
        Vector3 expected = cam->position();
        for (int i = 0; i < 3; ++i) {
            Frames(1);
            // Each frame covers 2 * 0.02 = 0.04 of what is left. In the first case the camera's z
            // goes from -10 toward 0, by way of -9.6 and -9.216.
            expected = Vector3::Lerp(expected, Vector3{0, 0, 10} + c.offset, 2 * static_cast<float>(kStep));
            EXPECT_NEAR(Vector3::Distance(cam->position(), expected), 0, 1e-4f);
        }
        Frames(500);
        EXPECT_NEAR(Vector3::Distance(cam->position(), Vector3{0, 0, 10} + c.offset), 0, 1e-3f);
    }
}

// ---- pointer hand and tap hint ----

TEST_F(SceneEffectsTest, TheHandFollowsThePointerAndShrinksWhilePressed) {
    Start({{{"name", "Canvas"},
            {"components", {{{"type", "Canvas"}}}},
            {"children",
             {{{"name", "Panel"},
               {"ui", {{"kind", "panel"}, {"rect", {100, 200, 800, 800}}}},
               {"children",
                {{{"name", "Hand"},
                  {"ui", {{"kind", "image"}, {"rect", {0, 0, 80, 120}}, {"raycastTarget", false}}},
                  {"components", {{{"type", "HandUI"}, {"minScale", 0.5}, {"maxScale", 1.2}, {"speed", 5}}}}}}}}}}}});
    // The hand is an image under a panel at (100, 200), so a position meant for the screen must be
    // turned into one relative to the panel before it lands right.
    auto* hand = Get<HandUI>("Hand");
    auto* ui = Get<engine::UIElement>("Hand");
    engine::Transform* t = Obj("Hand")->transform();
    EXPECT_FLOAT_EQ(hand->targetScale, 1.2f);
    EXPECT_EQ(ui->screenRect(), (engine::Rect{100, 200, 80, 120}));  // no pointer seen yet: not moved
    auto scale = [&] { return t->localScale(); };
    // After the first frame x is already growing from 1 toward maxScale, while z shrinks toward 0,
    // where the last line of the test finds it.
    EXPECT_GT(scale().x, 1.0f);
    EXPECT_LT(scale().z, 1.0f);

    Input::Press(400, 500);
    Frames(1);
    EXPECT_FLOAT_EQ(hand->targetScale, 0.5f);
    // The rectangle is 80 by 120, so its corner lies half of that before the pointer: 400 - 40 =
    // 360 and 500 - 60 = 440. The panel's own offset must not show in the result.
    EXPECT_EQ(ui->screenRect(), (engine::Rect{360, 440, 80, 120}));  // centred on the pointer
    float last = scale().x;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        EXPECT_LT(scale().x, last);
        // The scale has to fall on each frame yet stay above minScale, so it neither jumps to its
        // goal nor overshoots it. Growth back to maxScale after the release is eased too.
        EXPECT_GT(scale().x, 0.5f);
        EXPECT_EQ(scale().y, scale().x);
        last = scale().x;
    }
    Input::Move(600, 700);
    Frames(1);
    EXPECT_EQ(ui->screenRect(), (engine::Rect{560, 640, 80, 120}));

    Input::Release();
    Frames(1);
    EXPECT_FLOAT_EQ(hand->targetScale, 1.2f);
    last = scale().x;
    Frames(1);
    EXPECT_GT(scale().x, last);
    Frames(200);
    EXPECT_NEAR(scale().x, 1.2f, 1e-4f);
    EXPECT_NEAR(scale().z, 0.0f, 1e-4f);
}

// The count goes up once per press, and the hint stays through the fifth and hides in the frame
// that sees the sixth.
TEST_F(SceneEffectsTest, TheTapHintHidesOnTheSixthPress) {
    Start({{{"name", "Hint"}, {"components", {{{"type", "TapTapHand"}}}}}});
    auto* hint = Get<TapTapHand>("Hint");
    for (int press = 1; press <= 5; ++press) {
        SCOPED_TRACE(press);
        Input::Press(10.0f * press, 10);
        Frames(press == 3 ? 10 : 1);  // a long press counts once
        Input::Release();
        // A frame without a press separates two presses, so that the next one is seen as new and
        // not as the same finger still held.
        Frames(1);
        EXPECT_EQ(hint->tapCount, press);
        EXPECT_TRUE(Obj("Hint")->activeSelf());
    }
    Input::Press(300, 300);
    Frames(1);
    EXPECT_EQ(hint->tapCount, 6);
    EXPECT_FALSE(Obj("Hint")->activeSelf());
}

// ---- hand-over on hiding ----

namespace {
// Counted outside the component, because the probe is created by the scene load and goes with its
// scene, while the test still needs the number afterwards.
int g_nextEnables = 0;
struct EnableProbe : engine::Component {
    void OnEnable() override { ++g_nextEnables; }
};
}  // namespace

// Only hiding the object, directly or through a parent, hands over to the next one. Switching off
// the component alone or leaving the scene also ends its work, but must not show Next.
TEST_F(SceneEffectsTest, HidingAnObjectShowsTheNextButDisablingOrUnloadingDoesNot) {
    // The probe is a type of this test only and must be known to the registry before the scene
    // that names it is loaded.
    engine::ComponentRegistry::Instance().Register<EnableProbe>("EnableProbe");
    g_nextEnables = 0;
    Start({{{"name", "Parent"},
            {"children", {{{"name", "Popup"}, {"components", {{{"type", "ActivateOnDeactivate"}, {"obj", "Next"}}}}}}}},
           {{"name", "Next"}, {"active", false}, {"components", {{{"type", "EnableProbe"}}}}}});
    auto* handOver = Get<ActivateOnDeactivate>("Popup");
    handOver->SetEnabled(false);
    EXPECT_FALSE(Obj("Next")->activeSelf());
    handOver->SetEnabled(true);

    Obj("Parent")->SetActive(false);  // hidden through its parent
    EXPECT_TRUE(Obj("Next")->activeSelf());
    EXPECT_EQ(g_nextEnables, 1);

    // Puts the popup back on show and Next back to hidden, the state in which a hand-over during
    // the unload would show up.
    Obj("Parent")->SetActive(true);
    Obj("Next")->SetActive(false);
    ASSERT_TRUE(Load(json::array()));  // the scene goes: nothing is woken on the way out
    // Next is gone with its scene and cannot be asked any more, so the counter answers for it: a
    // hand-over on the way out would have made it 2.
    EXPECT_EQ(g_nextEnables, 1);
    EXPECT_TRUE(console_.Texts(engine::LogType::Error).empty());
}

// ---- scene fields ----

TEST_F(SceneEffectsTest, EveryEffectTypeReadsItsFieldsFromTheScene) {
    // Empty carries types that load with no fields given, and a Rotator with its speed. Fields is
    // inactive, so the frame that Start runs does not act on its components and the values below
    // are those from the file.
    Start({{{"name", "Target"}},
           {{"name", "Empty"},
            {"components",
             {{{"type", "AutoTapper"}},
              {{"type", "FiresParent"}},
              {{"type", "NewBehaviourScript"}},
              {{"type", "DiceRewardButton"}},
              {{"type", "Rotator"}, {"speed", {0, 90, 0}}}}}},
           {{"name", "Fields"},
            {"active", false},
            {"components",
             {{{"type", "CamFollow"}, {"target", "Target"}, {"offset", {1, 2, 3}}, {"speed", 4}},
              {{"type", "HandUI"}, {"minScale", 0.7}, {"maxScale", 1.3}, {"speed", 6}},
              {{"type", "TapTapHand"}, {"tapCount", 2}},
              {{"type", "SceneVisualSettings"}, {"skyboxColor1", {0.5, 0.5, 0.5}}, {"skyboxColor2", {1, 0, 0, 0.5}}},
              {{"type", "SceneVisuals"}, {"mask", {"skyZone", "ground"}}, {"colorChangeSpeed", 0.5}, {"frontRay", "Target"}},
              {{"type", "ActivateOnDeactivate"}, {"obj", "Target"}},
              {{"type", "GetBlur"}},
              {{"type", "PostProcessVolume"}, {"depthOfField", {{"active", true}, {"focusDistance", 3}}}}}}}});
    engine::GameObject* f = Obj("Fields");
    EXPECT_EQ(f->GetComponent<CamFollow>()->target.get(), Obj("Target"));
    EXPECT_EQ(f->GetComponent<CamFollow>()->offset, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(f->GetComponent<CamFollow>()->speed, 4);
    EXPECT_FLOAT_EQ(f->GetComponent<HandUI>()->minScale, 0.7f);
    EXPECT_FLOAT_EQ(f->GetComponent<HandUI>()->maxScale, 1.3f);
    EXPECT_EQ(f->GetComponent<TapTapHand>()->tapCount, 2);
    EXPECT_EQ(f->GetComponent<SceneVisualSettings>()->skyboxColor1, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(f->GetComponent<SceneVisualSettings>()->skyboxColor2, (Color{1, 0, 0, 0.5f}));
    auto* visuals = f->GetComponent<SceneVisuals>();
    // The layer names in the file are combined into a single mask, the same one that GetMask
    // builds from them.
    EXPECT_EQ(visuals->mask, engine::Layers::GetMask({"skyZone", "ground"}));
    EXPECT_FLOAT_EQ(visuals->colorChangeSpeed, 0.5f);
    EXPECT_EQ(visuals->frontRay.get(), Obj("Target"));
    EXPECT_EQ(f->GetComponent<ActivateOnDeactivate>()->obj.get(), Obj("Target"));
    engine::DepthOfField* dof = f->GetComponent<engine::PostProcessVolume>()->GetDepthOfField();
    ASSERT_NE(dof, nullptr);
    EXPECT_TRUE(dof->active);
    EXPECT_FLOAT_EQ(dof->focusDistance, 3);

    // One component that the loader must refuse, with the part of the message that names the
    // faulty field.
    struct Bad {
        json component;
        std::string error;
    };
    // Fields are checked by type and not converted: a word is no colour or number, 1 is no
    // boolean, and a list is no set of named colours. For a fault inside a nested value the
    // message gives the outer field first and then the inner one.
    const std::vector<Bad> bad = {
        {{{"type", "SceneVisualSettings"}, {"skyboxColor1", "red"}}, "field 'skyboxColor1'"},
        {{{"type", "SceneVisuals"}, {"settings", "Target"}}, "field 'settings'"},  // no zone colours there
        {{{"type", "Skybox"}, {"colors", {{"_Color1", "blue"}}}}, "field 'colors': field '_Color1'"},
        {{{"type", "Skybox"}, {"colors", {0, 0, 1}}}, "field 'colors'"},
        {{{"type", "PostProcessVolume"}, {"depthOfField", {{"active", 1}}}}, "field 'depthOfField': field 'active'"},
        {{{"type", "HandUI"}, {"speed", "fast"}}, "field 'speed'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.component.dump());
        // Drops the messages of the case before, so that the count below covers this load alone.
        console_.Clear();
        // Load is called directly, since Start would take the expected refusal for a failure.
        // Target is in the scene so that the settings case refers to an object that exists and
        // fails for what that object lacks.
        EXPECT_FALSE(Load({{{"name", "Target"}}, {{"name", "Broken"}, {"components", {b.component}}}}));
        const auto errors = console_.Texts(engine::LogType::Error);
        // Exactly one message per fault, with no follow-up errors. The assertion also guards
        // errors[0] below against an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("object 'Broken'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(b.error), std::string::npos) << errors[0];
    }
}
