/*
 * Boots a small scene from JSON in a temporary folder, with the helper component in it, and checks
 * what it leaves on the canvas, camera, logo image and publisher objects. Each test picks its
 * inputs through Options, calls Boot, then reads the live scene objects and the captured console.
 * The scene manager, component registry and resources folder are shared by the whole process, so
 * SetUp registers the component types before a scene loads and TearDown puts the earlier resources
 * folder back.
 */
#include "QuorvaneCore/Core/QuorvaneStudioLogoHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "PlatformServicesTestSupport.h"
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "support/TempDir.h"

using engine::LogType;
using engine::SceneManager;
using nlohmann::json;
using Helper = QuorvaneStudioLogoHelper;

namespace {

// Expected camera colour when the settings give none: 48, 24 and 103 out of 255, fully opaque.
constexpr engine::Color kBranding{0.1882353f, 0.0941176f, 0.4039216f, 1.0f};

// A boot scene of a camera, the logo canvas with its image, two publisher logo objects
// and the helper, over a resources folder of the test's own.
class StudioLogoTest : public ::testing::Test {
protected:
    // The defaults describe a complete boot: picture present, no settings, every reference wired.
    // The helper's JSON is kept as data so that a test can erase a reference or empty the list
    // before Boot writes the scene.
    struct Options {
        bool sprite = true;
        std::optional<std::string> settings;  // the settings text; none: no resource
        json helper = {{"type", "QuorvaneStudioLogoHelper"}, {"canvas", "LogoCanvas"}, {"logoImage", "LogoImage"},
                       {"kelvurLogo", {"KelvurLogo", "KelvurMark"}}};
    };

    void SetUp() override { RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance()); }
    // Runs before dir_ is destroyed, so the engine no longer points into the test's folder by
    // then.
    void TearDown() override { engine::Resources::SetResourcesDirectory(previous_); }

    // May run several times in one test. Files are written over but not removed, so a later call
    // without settings or sprite still finds those of an earlier call. Each stream is a temporary
    // that closes at the end of its statement, so the files are complete before the engine reads
    // them.
    void Boot(const Options& o) {
        const auto logos = dir_.path() / "resources" / "QuorvaneResources";
        std::filesystem::create_directories(logos);
        // Only the signature makes a picture for the engine; the window reads the rest.
        if (o.sprite) std::ofstream(logos / "StudioLogo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n....";
        if (o.settings) std::ofstream(logos / "LogoEditorSettings.json") << *o.settings;
        engine::Resources::SetResourcesDirectory(dir_.path() / "resources");
        // A second Boot rewrites the settings under the same resource path; without this the text
        // loaded before could be served again.
        engine::Resources::ClearCache();
        // The start values differ from the expected results, so that a check cannot pass by
        // accident: the canvas stands at 3, 4, 5 instead of the origin, KelvurLogo is active while
        // KelvurMark is not, and the image has y 0 with an x of 12 that must survive.
        const json objects = json::array({
            {{"name", "Main Camera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
            {{"name", "LogoCanvas"},
             {"pos", {3, 4, 5}},
             {"components", {{{"type", "Canvas"}}}},
             {"children",
              {{{"name", "LogoHolder"},
                {"ui", {{"kind", "panel"}, {"rect", {340, 780, 400, 400}}}},
                {"children", {{{"name", "LogoImage"}, {"ui", {{"kind", "image"}, {"rect", {12, 0, 400, 400}}}}}}}},
               {{"name", "KelvurLogo"}, {"ui", {{"kind", "text"}, {"rect", {0, 0, 100, 50}}, {"text", "K"}}}},
               {{"name", "KelvurMark"}, {"active", false}}}}},
            {{"name", "StudioLogo"}, {"components", {o.helper}}},
        });
        std::ofstream(dir_.path() / "build.json") << R"({"scenes": ["Boot.json"]})";
        std::ofstream(dir_.path() / "Boot.json") << json{{"objects", objects}}.dump();
        auto& scenes = SceneManager::Instance();
        // Fatal assertions need a function that returns void, which is why Boot hands nothing back
        // and the tests look objects up afterwards.
        ASSERT_TRUE(scenes.LoadBuild(dir_.path() / "build.json"));
        ASSERT_TRUE(scenes.LoadSceneImmediate(0));
        sdk.app().RunFrames(1);
    }

    // Returns the first object of that name, or null. Inactive objects are found too, which the
    // KelvurMark checks rely on. The accessors below dereference the result unchecked, so they
    // work only after Boot, and they search anew each time because another Boot replaces the
    // scene.
    static engine::GameObject* Object(const char* name) {
        for (engine::GameObject* go : SceneManager::Instance().AllObjects()) {
            if (go->name() == name) return go;
        }
        return nullptr;
    }
    static engine::Canvas* Canvas() { return Object("LogoCanvas")->GetComponent<engine::Canvas>(); }
    static engine::Image* Logo() { return Object("LogoImage")->GetComponent<engine::Image>(); }
    static engine::Camera* Camera() { return Object("Main Camera")->GetComponent<engine::Camera>(); }
    // Adds the tag in front of the helper's messages, so that the tests state only the message
    // itself.
    std::size_t Logged(LogType type, const std::string& message) const {
        return sdk.console.Count(type, std::string("<QuorvaneStudioLogoHelper> ") + message);
    }

    coretest::SceneCoreFixture sdk;
    testsupport::TempDir dir_{"studio-logo"};
    // Read while the fixture is built, before Boot changes the folder, so it holds the value to
    // restore.
    std::filesystem::path previous_ = engine::Resources::ResourcesDirectory();
};

TEST_F(StudioLogoTest, WithoutSettingsTheLogoShowsLowerOnTheBrandingColourWithThePublisherLogo) {
    Boot({});
    EXPECT_EQ(Logo()->sprite, "QuorvaneResources/StudioLogo");
    EXPECT_TRUE(Canvas()->enabled());
    const engine::Transform* t = Canvas()->transform();
    EXPECT_EQ(t->localScale(), (engine::Vector3{0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(t->position(), engine::Vector3::zero());
    EXPECT_EQ(Canvas()->size, (engine::Vector2{1, 1}));
    EXPECT_EQ(Canvas()->worldCamera.get(), Camera());
    EXPECT_EQ(Camera()->clearFlags, engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(Camera()->backgroundColor, kBranding);
    // Only y moves, from 0 to -60; the 12 is the x the scene gave the image.
    EXPECT_EQ(Logo()->anchoredPosition(), (engine::Vector2{12, -60}));
    EXPECT_TRUE(Object("KelvurLogo")->activeSelf());
    EXPECT_TRUE(Object("KelvurMark")->activeSelf());
    EXPECT_EQ(Logged(LogType::Log, "StudioLogo loaded. Applying branding from LogoEditorSettings."), 1u);
    EXPECT_EQ(Logged(LogType::Log, "LogoEditorSettings TextAsset missing or empty. Using defaults."), 1u);
}

TEST_F(StudioLogoTest, SettingsWithoutThePublisherLogoGiveTheirColourTheLogoInPlaceAndHideThePublisherObjects) {
    Boot({.settings = R"({"isKelvurLogoEnabled": false, "backgroundColor": {"r": 1, "g": 1, "b": 1, "a": 1}})"});
    EXPECT_EQ(Camera()->backgroundColor, (engine::Color{1, 1, 1, 1}));
    // With the publisher logo off there is no shift, so the image stays where the scene put it.
    EXPECT_EQ(Logo()->anchoredPosition(), (engine::Vector2{12, 0}));
    // This object starts active, so the check proves that it was switched off; KelvurMark was
    // inactive from the start.
    EXPECT_FALSE(Object("KelvurLogo")->activeSelf());
    EXPECT_FALSE(Object("KelvurMark")->activeSelf());
    EXPECT_EQ(sdk.console.Count(LogType::Error), 0u);
}

TEST_F(StudioLogoTest, UnreadableSettingsLogOneErrorAndActAsTheDefaults) {
    // The first text is cut off and does not parse; the second is valid JSON but an array instead
    // of an object. The false in the first text must not take effect, so the publisher logo is
    // shown and the image drops to -60.
    for (const char* text : {R"({"isKelvurLogoEnabled": false,)", "[1, 2]"}) {
        SCOPED_TRACE(text);
        sdk.console.Clear();
        Boot({.settings = text});
        EXPECT_EQ(sdk.console.Count(LogType::Error), 1u);
        EXPECT_EQ(Logged(LogType::Error, "Failed to parse LogoEditorSettings: "), 1u);
        EXPECT_EQ(Camera()->backgroundColor, kBranding);
        EXPECT_EQ(Logo()->anchoredPosition().y, -60);
        EXPECT_TRUE(Object("KelvurMark")->activeSelf());
    }
    // Blank text is no settings at all, without an error.
    sdk.console.Clear();
    Boot({.settings = " \n"});
    EXPECT_EQ(sdk.console.Count(LogType::Error), 0u);
    EXPECT_EQ(Logged(LogType::Log, "LogoEditorSettings TextAsset missing or empty. Using defaults."), 1u);
}

TEST_F(StudioLogoTest, AMissingSpriteHidesTheCanvasAndStillAppliesTheBranding) {
    Boot({.sprite = false, .settings = R"({"isKelvurLogoEnabled": false, "backgroundColor": {"r": 0, "g": 1, "b": 0}})"});
    // The missing picture ends only the display of the logo. The camera colour and the image
    // position are still set from the settings, here with the publisher logo off and so y at 0.
    EXPECT_FALSE(Canvas()->enabled());
    EXPECT_FALSE(Logo()->IsVisible());
    EXPECT_EQ(Logged(LogType::Log,
                     "StudioLogo not found at Resources/QuorvaneResources/StudioLogo \u2014 hiding canvas."),
              1u);
    EXPECT_EQ(Camera()->backgroundColor, (engine::Color{0, 1, 0, 1}));  // alpha keeps its default
    EXPECT_EQ(Logo()->anchoredPosition().y, 0);
}

// A missing canvas or image stops the helper before it changes anything, so the camera keeps its
// Skybox clearing, the image its y and KelvurMark its inactive state. An empty logo list is merely
// logged, and the branding still goes on.
TEST_F(StudioLogoTest, AMissingReferenceLogsAndStopsAndAnEmptyLogoListLogs) {
    for (const char* missing : {"canvas", "logoImage"}) {
        SCOPED_TRACE(missing);
        sdk.console.Clear();
        Options o;
        o.helper.erase(missing);
        Boot(o);
        EXPECT_EQ(Logged(LogType::Error, "Canvas or logoImage reference is missing."), 1u);
        EXPECT_EQ(Camera()->clearFlags, engine::CameraClearFlags::Skybox);
        EXPECT_EQ(Logo()->anchoredPosition().y, 0);
        EXPECT_FALSE(Object("KelvurMark")->activeSelf());
    }
    sdk.console.Clear();
    Options o;
    o.helper["kelvurLogo"] = json::array();
    Boot(o);
    EXPECT_EQ(Logged(LogType::Log, "kelvurLogo list is empty."), 1u);
    EXPECT_EQ(Camera()->backgroundColor, kBranding);
}

}  // namespace
