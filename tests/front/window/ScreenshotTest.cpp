// The real game binary draws pictures on a virtual display of the test's own; the
// pictures are checked against what the engine holds at the same moment, found by
// making the same run in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "PictureCheck.h"
#include "front/GameSession.h"
#include "front/window/RenderStyle.h"
#include "support/TempDir.h"

#ifndef CARMERGE_GAME_BINARY
#error "the path of the game binary is set by the build"
#endif
#ifndef CARMERGE_WINDOW_TEST_DATA
#error "the folder of the test scenes is set by the build"
#endif

using namespace windowtest;
using front::window::RenderStyle;
using nlohmann::json;

namespace {

struct SkyColours {
    engine::Color overhead, horizon;
};

// The sky the first level starts with, as its scene file gives it.
SkyColours FirstLevelSky() {
    std::ifstream in(front::GameSession::DefaultAssetsDir() / "scenes" / "Level1.json");
    const auto scene = nlohmann::json::parse(in, nullptr, false);
    auto colour = [](const nlohmann::json& c) {
        return engine::Color{c.at(0).get<float>(), c.at(1).get<float>(), c.at(2).get<float>(), 1};
    };
    for (const auto& o : scene.value("objects", nlohmann::json::array())) {
        for (const auto& c : o.value("components", nlohmann::json::array())) {
            if (c.value("type", "") == "Skybox") return {colour(c["colors"]["_Color1"]), colour(c["colors"]["_Color2"])};
        }
    }
    return {RenderStyle::kSky, RenderStyle::kSky};
}

bool OnSky(Rgb p, const SkyColours& sky) {
    for (int i = 0; i <= 24; ++i) {
        if (Near(p, ToRgb(engine::Color::Lerp(sky.horizon, sky.overhead, static_cast<float>(i) / 24)), 4)) return true;
    }
    return false;
}

const std::filesystem::path kPictureAssets = CARMERGE_WINDOW_TEST_DATA;

class ScreenshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new VirtualDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(display_->name().empty()) << display_->error();
    }

    ProcessResult Game(std::vector<std::string> args, bool withDisplay = true) {
        args.insert(args.begin(), CARMERGE_GAME_BINARY);
        return RunProcess(args, {{"DISPLAY", withDisplay ? display_->name() : ""},
                                 {"WAYLAND_DISPLAY", ""},
                                 {"SDL_VIDEODRIVER", ""},
                                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                 {"SDL_AUDIODRIVER", "dummy"},
                                 // Read by sanitizer builds only.
                                 {"LSAN_OPTIONS", "suppressions=" + kPictureAssets.parent_path().string() + "/leaks.supp"}});
    }

    // A picture of the run and what the engine held when it was taken.
    struct Shot {
        std::optional<Png> png;
        SceneSeen seen;
        ProcessResult run;
    };
    Shot Take(const std::filesystem::path& assets, double seconds, const std::string& script = "",
              const std::string& size = "540x960", const std::filesystem::path& remoteConfig = {}) {
        Shot shot;
        const auto file = work_ / "shot.png";
        std::vector<std::string> args = {"--screenshot", file.string(), "--seconds", std::to_string(seconds),
                                         "--data-dir", (work_ / "game-data").string(), "--window-size", size};
        front::HeadlessOptions replay;
        replay.seconds = seconds;
        replay.boot.dataDir = work_ / "replay-data";
        if (!assets.empty()) {
            args.insert(args.end(), {"--assets", assets.string()});
            replay.boot.assetsDir = assets;
        }
        if (!remoteConfig.empty()) {
            args.insert(args.end(), {"--remote-config", remoteConfig.string()});
            replay.boot.remoteConfigFile = remoteConfig;
        }
        if (!script.empty()) {
            std::ofstream(work_ / "script.txt") << script;
            args.insert(args.end(), {"--script", (work_ / "script.txt").string()});
            replay.scriptFile = work_ / "script.txt";
        }
        shot.run = Game(args);
        if (shot.run.exitCode == 0) shot.png = Png::Load(file);
        shot.seen = Replay(replay);
        return shot;
    }

    const ShapeSeen* ShapeNamed(const SceneSeen& seen, const std::string& name) {
        for (const auto& s : seen.shapes) {
            if (s.object == name) return &s;
        }
        return nullptr;
    }
    const TextSeen* TextNamed(const SceneSeen& seen, const std::string& name) {
        for (const auto& t : seen.texts) {
            if (t.object == name) return &t;
        }
        return nullptr;
    }

    // Every text that shows (not empty, big enough to read, not hidden under something
    // drawn later, on the screen) has glyph pixels of its colour inside its rectangle,
    // and is not the whole rectangle. Returns how many texts were checked.
    int ExpectTextsDrawn(const Png& png, const SceneSeen& seen) {
        int checked = 0;
        for (const TextSeen& t : seen.texts) {
            const float pixels = static_cast<float>(t.fontSize) * static_cast<float>(png.height()) / 1920.0f;
            if (t.text.find_first_not_of(" \t\n") == std::string::npos || t.covered || pixels < 10) continue;
            if (t.rect.x < 0 || t.rect.y < 0 || t.rect.x + t.rect.width > 1080 || t.rect.y + t.rect.height > 1920) continue;
            const auto inside = png.In(t.rect);
            if (inside.empty()) continue;
            const Rgb ink = ToRgb(t.color);
            const std::size_t inked = Count(inside, [&](Rgb p) { return Near(p, ink, 40); });
            EXPECT_GE(inked, 8u) << "no glyphs of '" << t.text << "' (" << t.object << ") in its rectangle";
            EXPECT_LT(inked, inside.size() * 9 / 10) << "'" << t.text << "' (" << t.object << ") fills its rectangle";
            EXPECT_GE(DistinctColours(inside, 1), 2) << "'" << t.text << "' (" << t.object << ") is a plain rectangle";
            ++checked;
        }
        return checked;
    }

    // A build of one scene made of these objects, for this test only.
    std::filesystem::path SceneAssets(const json& objects) {
        const auto dir = work_ / ("assets" + std::to_string(++builds_));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::copy_file(kPictureAssets / "settings.json", dir / "settings.json");
        std::ofstream(dir / "build.json") << R"({"scenes": ["scenes/Made.json"]})";
        std::ofstream(dir / "scenes" / "Made.json") << json{{"objects", objects}}.dump(1);
        return dir;
    }

    // Pixels that differ between two pictures of the same size (all of them otherwise).
    static std::size_t Differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += !Near(a[i], b[i], 0);
        return n;
    }

    static inline VirtualDisplay* display_ = nullptr;
    int builds_ = 0;
    testsupport::TempDir workDir_{"screenshot"};
    std::filesystem::path work_ = workDir_.path();
};

}  // namespace

TEST_F(ScreenshotTest, ShapesAreDrawnInTheirColoursInPerspectiveWithADepthBuffer) {
    const Shot shot = Take(kPictureAssets, 0.5);
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.err;
    ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.seen.captured) << shot.seen.log;
    const Png& png = *shot.png;
    EXPECT_EQ(png.width(), 540);
    EXPECT_EQ(png.height(), 960);
    EXPECT_NE(shot.run.out.find("scene 'Picture'"), std::string::npos) << shot.run.out;

    // Above the far end of the road, below the top bar: the sky.
    EXPECT_TRUE(Near(png.AtLogical(540, 1720), ToRgb(RenderStyle::kSky)));
    for (const char* name : {"Car", "Ball", "Drum"}) {
        const ShapeSeen* s = ShapeNamed(shot.seen, name);
        ASSERT_TRUE(s) << name;
        const Rgb p = png.AtLogical(s->screen.x, s->screen.y);
        EXPECT_TRUE(Shaded(p, s->color)) << name << " at its centre is " << p.r << "," << p.g << "," << p.b;
    }
    // The blue box sits inside the red one and is drawn after it: only a working depth
    // test (and culling of the right faces) keeps it out of sight.
    const ShapeSeen* car = ShapeNamed(shot.seen, "Car");
    const ShapeSeen* inside = ShapeNamed(shot.seen, "Inside");
    ASSERT_TRUE(car && inside);
    const auto around = png.In({car->screen.x - 150, car->screen.y - 150, 300, 300});
    EXPECT_EQ(Count(around, [&](Rgb p) { return Shaded(p, inside->color, 30); }), 0u);
    EXPECT_GT(Count(around, [&](Rgb p) { return Shaded(p, car->color); }), 2000u);
    // The road in the middle distance and the grass beside it.
    const ShapeSeen* road = ShapeNamed(shot.seen, "Road");
    const ShapeSeen* ground = ShapeNamed(shot.seen, "Ground");
    ASSERT_TRUE(road && ground);
    EXPECT_TRUE(Shaded(png.AtLogical(540, 500), road->color));
    EXPECT_TRUE(Shaded(png.AtLogical(40, 1150), ground->color));
    // Particles have no positions in the engine, but the emitter above the ball shows them.
    EXPECT_GT(Count(png.In({620, 1100, 460, 400}), [](Rgb p) { return Shaded(p, {1, 0, 1, 1}); }), 30u);
    // Perspective: the road narrows toward the horizon.
    auto roadWidthAt = [&](float y) {
        int n = 0;
        for (int x = 0; x < 1080; x += 2) n += Shaded(png.AtLogical(static_cast<float>(x), y), road->color, 8);
        return n;
    };
    EXPECT_GT(roadWidthAt(700), roadWidthAt(1300) * 3 / 2);
}

TEST_F(ScreenshotTest, TheUiIsDrawnOnTopWhereItsRectanglesAre) {
    const Shot shot = Take(kPictureAssets, 0.5);
    ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
    const Png& png = *shot.png;

    // The model's origin is the bottom-left corner: so is the orange square's.
    EXPECT_TRUE(Near(png.At(2, 957), {255, 128, 0}));
    EXPECT_TRUE(Near(png.At(47, 913), {255, 128, 0}));
    EXPECT_FALSE(Near(png.At(2, 2), {255, 128, 0}));
    // A filled image shows its first quarter.
    EXPECT_TRUE(Near(png.AtLogical(150, 1420), {51, 230, 77}));
    EXPECT_TRUE(Near(png.AtLogical(700, 1420), {26, 26, 26}));
    // A sprite without a picture file: a round coin-coloured tile.
    EXPECT_TRUE(Near(png.AtLogical(360, 360), {255, 204, 38}, 6));
    EXPECT_FALSE(Near(png.AtLogical(303, 303), {255, 204, 38}, 60));
    // The toggle is on: its mark shows.
    EXPECT_TRUE(Near(png.AtLogical(210, 210), {38, 38, 38}, 6));

    // The same panel with and without a text: only the one with the text has glyphs.
    const Rgb panel{51, 51, 51};
    const auto plain = png.In({580, 1500, 400, 120});
    EXPECT_EQ(Count(plain, [&](Rgb p) { return !Near(p, panel); }), 0u);
    const auto money = png.In({100, 1500, 400, 120});
    EXPECT_GT(Count(money, [&](Rgb p) { return Near(p, {255, 230, 51}, 40); }), 150u);
    EXPECT_GT(Count(money, [&](Rgb p) { return Near(p, panel); }), money.size() / 2);
    // The button's label in white on the button's blue.
    const auto button = png.In({600, 100, 400, 160});
    EXPECT_GT(Count(button, [&](Rgb p) { return Near(p, {255, 255, 255}, 30); }), 150u);
    EXPECT_GT(Count(button, [&](Rgb p) { return Near(p, {51, 153, 255}); }), button.size() / 2);
    EXPECT_EQ(ExpectTextsDrawn(png, shot.seen), 3);  // level, money, button

    // The world-space label floats over the car, its "7" white on black.
    const engine::Vector3 labelAt = [&] {
        for (const auto& s : shot.seen.shapes) {
            if (s.object == "Car") return s.screen;
        }
        return engine::Vector3{};
    }();
    const auto label = png.In({labelAt.x - 80, labelAt.y + 60, 160, 200});
    EXPECT_GT(Count(label, [](Rgb p) { return Near(p, {255, 255, 255}, 20); }), 60u);
    EXPECT_GT(Count(label, [](Rgb p) { return p.r < 60 && p.g < 60 && p.b < 60; }), 200u);
}

TEST_F(ScreenshotTest, AScriptRunsBeforeThePictureIsTaken) {
    const Shot shot = Take(kPictureAssets, 0.2, "wait 0.1\npress SoundToggle\n");
    ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
    // Toggled off: the toggle is plain, its mark gone.
    EXPECT_TRUE(Near(shot.png->AtLogical(210, 210), {230, 230, 230}, 3));
}

TEST_F(ScreenshotTest, AWindowOfAnotherShapeShowsTheWholeScreenBetweenBars) {
    const Shot shot = Take(kPictureAssets, 0.2, "", "800x800");
    ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
    const Png& png = *shot.png;
    ASSERT_EQ(png.width(), 800);
    ASSERT_EQ(png.height(), 800);
    const Rgb bars = ToRgb(RenderStyle::kBars);
    EXPECT_TRUE(Near(png.At(10, 400), bars));
    EXPECT_TRUE(Near(png.At(790, 400), bars));
    // The screen is 450 pixels wide from x = 175: its orange corner is at the bottom left.
    EXPECT_TRUE(Near(png.At(177, 797), {255, 128, 0}));
    EXPECT_TRUE(Near(png.At(172, 797), bars));
    EXPECT_TRUE(Near(png.At(200, 30), {38, 51, 115}, 3));  // the top bar
}

TEST_F(ScreenshotTest, TheBootSceneShowsTheStudioLogoOnTheBrandingColour) {
    const Shot shot = Take({}, 0.5);
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.png);
    const Png& png = *shot.png;
    const Rgb branding{48, 24, 103};
    const auto all = png.All();
    EXPECT_GT(Count(all, [&](Rgb p) { return Near(p, branding); }), all.size() / 2);
    // The logo's gold ring, 60 units below the place the scene gives it, and nothing of
    // it in the strip it left.
    const Rgb gold{255, 196, 48};
    const auto logo = png.In({340, 720, 400, 400});
    EXPECT_GT(Count(logo, [&](Rgb p) { return Near(p, gold, 30); }), logo.size() / 20);
    const auto left = png.In({340, 1130, 400, 45});
    EXPECT_EQ(Count(left, [&](Rgb p) { return Near(p, branding); }), left.size());
}

TEST_F(ScreenshotTest, WithTheSampleConfigurationTheFirstLevelShowsTheRivalsAndTheBestDistanceMarker) {
    const Shot shot = Take({}, 3.0, "", "540x960", front::GameSession::DefaultAssetsDir() / "remote_config.json");
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.png);
    ASSERT_TRUE(shot.seen.captured) << shot.seen.log;
    const Png& png = *shot.png;
    auto expectShapeSeen = [&](const std::string& name, const engine::Rect& around) {
        const ShapeSeen* shape = ShapeNamed(shot.seen, name);
        ASSERT_NE(shape, nullptr) << name << " is not drawn";
        const auto pixels = png.In({shape->screen.x + around.x, shape->screen.y + around.y, around.width, around.height});
        EXPECT_GT(Count(pixels, [&](Rgb p) { return Shaded(p, shape->color); }), pixels.size() / 8) << name;
    };
    // Around each car's centre (its cabin, of another colour, covers the middle).
    for (const char* car : {"FakePlayer1Body", "FakePlayer2Body", "FakePlayer3Body", "BotBody"}) {
        expectShapeSeen(car, {-40, -40, 80, 80});
    }
    expectShapeSeen("HighScoreLine", {-60, -3, 120, 6});
}

TEST_F(ScreenshotTest, TheBuildsFirstLevelShowsSkyTrackAndTexts) {
    const Shot shot = Take({}, 3.0);  // past the studio logo
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.png);
    ASSERT_TRUE(shot.seen.captured) << shot.seen.log;
    const Png& png = *shot.png;
    if (shot.seen.shapes.empty() && shot.seen.texts.empty()) GTEST_SKIP() << "the first level has nothing to draw yet";

    const auto all = png.All();
    EXPECT_GE(DistinctColours(all, all.size() / 1000), 4) << "a nearly blank picture";
    // The sky runs from the level's horizon colour up to its overhead colour.
    const SkyColours sky = FirstLevelSky();
    EXPECT_GT(Count(all, [&](Rgb p) { return OnSky(p, sky); }), all.size() / 200) << "no sky";
    if (!shot.seen.shapes.empty()) {
        // The track: the shape with the largest footprint covers a good part of the picture.
        const ShapeSeen* track = &shot.seen.shapes.front();
        for (const auto& s : shot.seen.shapes) {
            if (std::abs(s.size.x * s.size.z) > std::abs(track->size.x * track->size.z)) track = &s;
        }
        EXPECT_GT(Count(all, [&](Rgb p) { return Shaded(p, track->color); }), all.size() / 20)
            << "'" << track->object << "' is hardly visible";
    }
    int shown = 0;
    for (const auto& t : shot.seen.texts) shown += !t.text.empty();
    const int checked = ExpectTextsDrawn(png, shot.seen);
    if (shown > 0) {
        EXPECT_GT(checked, 0) << "the level shows texts, none could be checked";
    }
}

TEST_F(ScreenshotTest, WithoutADisplayAPictureIsRefusedAndPlayingFallsBackToAHeadlessRun) {
    const auto file = work_ / "never.png";
    const ProcessResult refused =
        Game({"--screenshot", file.string(), "--seconds", "0.1", "--data-dir", (work_ / "d1").string()}, false);
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("needs a display"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(file));

    // The automatic player takes over; --seconds still ends the run early.
    const ProcessResult played = Game({"--seconds", "0.5", "--data-dir", (work_ / "d2").string()}, false);
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_EQ(played.out.find("game: no display available (DISPLAY is not set); running headless instead: the "
                              "automatic player plays three levels on from the stored one\n"),
              0u)
        << played.out;
    EXPECT_NE(played.out.find("headless run: 0.50 s simulated"), std::string::npos) << played.out;
}

TEST_F(ScreenshotTest, TheWindowPlaysInRealTimeAndClosesAfterItsSeconds) {
    const ProcessResult run =
        Game({"--assets", kPictureAssets.string(), "--seconds", "0.5", "--data-dir", (work_ / "d").string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("window run: 0.50 s simulated in 30 steps"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("scene 'Picture'"), std::string::npos) << run.out;
}

TEST_F(ScreenshotTest, WhileAPopupIsShownTheSceneBehindItIsBlurredAndTheScreenUiIsNot) {
    // A dark wall fills the left half of the view and the sky the right: one hard edge
    // down the middle of the screen, with a labelled panel across it. The popup switches
    // the camera's depth of field on as the game's popups do.
    struct Case {
        const char* what;
        bool popupShown;
        bool volumeEnabled;
        bool blurred;
    };
    const Case cases[] = {{"popup hidden", false, true, false},
                          {"popup shown", true, true, true},
                          {"popup shown, volume switched off", true, false, false}};
    const engine::Rect edge{340, 700, 400, 600};  // around the wall's edge, clear of the panel
    const engine::Rect panel{290, 200, 500, 200};
    std::optional<Png> sharp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json objects = json::array(
            {{{"name", "Main Camera"},
              {"tag", "MainCamera"},
              {"pos", {0, 0, -10}},
              {"components",
               {{{"type", "Camera"}, {"fieldOfView", 60}},
                {{"type", "PostProcessVolume"}, {"enabled", c.volumeEnabled}, {"depthOfField", {{"active", false}}}}}}},
             {{"name", "Wall"},
              {"pos", {-5, 0, 0}},
              {"components", {{{"type", "MeshRenderer"}, {"color", {0.1, 0.1, 0.1}}, {"size", {10, 30, 1}}}}}},
             {{"name", "Popup"}, {"active", c.popupShown}, {"components", {{{"type", "GetBlur"}}}}},
             {{"name", "HUD"},
              {"components", {{{"type", "Canvas"}}}},
              {"children",
               {{{"name", "Panel"},
                 {"ui", {{"kind", "image"}, {"rect", {290, 200, 500, 200}}, {"color", {0.2, 0.2, 0.2}}}},
                 {"children",
                  {{{"name", "Label"},
                    {"ui",
                     {{"kind", "text"},
                      {"rect", {0, 0, 500, 200}},
                      {"text", "Sharp"},
                      {"fontSize", 80},
                      {"color", {1, 1, 1}}}}}}}}}}}});
        const Shot shot = Take(SceneAssets(objects), 0.2);
        ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
        ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
        const Png& png = *shot.png;
        EXPECT_EQ(shot.run.out.find("the scene blurred") != std::string::npos, c.blurred) << shot.run.out;
        if (!c.blurred) {
            // The wall meets the sky in one step of a pixel.
            EXPECT_GE(SharpestStep(png, edge), 150);
            if (sharp) {
                EXPECT_EQ(Differing(sharp->All(), png.All()), 0u) << "a switched-off volume changes the picture";
            } else {
                sharp = png;
            }
            continue;
        }
        ASSERT_TRUE(sharp);
        EXPECT_LE(SharpestStep(png, edge), 40) << "the wall's edge is still hard";
        // Far from the edge the colours stay: blurred, not darkened or washed out.
        for (const engine::Vector2 at : {engine::Vector2{60, 1000}, engine::Vector2{1020, 1000}}) {
            EXPECT_TRUE(Near(png.AtLogical(at.x, at.y), sharp->AtLogical(at.x, at.y), 2)) << at.x;
        }
        // Between the flat sides the edge is a ramp of the two.
        const Rgb middle = png.AtLogical(540, 1000);
        EXPECT_GT(Distance(middle, sharp->AtLogical(60, 1000)), 40);
        EXPECT_GT(Distance(middle, sharp->AtLogical(1020, 1000)), 40);
        // The screen UI goes on top afterwards: the panel and its glyphs are what they are
        // without the blur, pixel for pixel, hard edges and all.
        EXPECT_EQ(Differing(sharp->In(panel), png.In(panel)), 0u);
        EXPECT_GT(Count(png.In(panel), [](Rgb p) { return Near(p, {255, 255, 255}, 30); }), 300u);
        EXPECT_GE(SharpestStep(png, panel), 150);
    }
}

TEST_F(ScreenshotTest, UiIsDrawnScaledByItsTransformAndItsParentsAboutTheirCentres) {
    // Magenta squares of 200 x 200 on the sky, one scale each. The hand's z scale of 0 is
    // what the pointer hand ends up with: it hides nothing.
    const json objects = json::array(
        {{{"name", "HUD"},
          {"components", {{{"type", "Canvas"}}}},
          {"children",
           {{{"name", "Whole"}, {"ui", {{"kind", "image"}, {"rect", {100, 1500, 200, 200}}, {"color", {1, 0, 1}}}}},
            {{"name", "Half"},
             {"scale", {0.5, 0.5, 0}},
             {"ui", {{"kind", "image"}, {"rect", {600, 1500, 200, 200}}, {"color", {1, 0, 1}}}}},
            {{"name", "NoWidth"},
             {"scale", {0, 1, 1}},
             {"ui", {{"kind", "image"}, {"rect", {100, 1100, 200, 200}}, {"color", {1, 0, 1}}}}},
            {{"name", "NoHeight"},
             {"scale", {1, 0, 1}},
             {"ui", {{"kind", "button"}, {"rect", {600, 1100, 200, 200}}, {"color", {1, 0, 1}}, {"text", "Go"},
                     {"textColor", {1, 1, 1}}}}},
            // An unseen 400 x 400 panel at half scale: its child, the panel's lower-left
            // quarter, shrinks to half size and moves toward the panel's centre.
            {{"name", "Group"},
             {"scale", {0.5, 0.5, 1}},
             {"ui", {{"kind", "image"}, {"rect", {500, 300, 400, 400}}, {"color", {0, 0, 0, 0}}}},
             {"children",
              {{{"name", "Nested"},
                {"ui", {{"kind", "image"}, {"rect", {0, 0, 200, 200}}, {"color", {1, 0, 1}}}}}}}}}}}});
    const Shot shot = Take(SceneAssets(objects), 0.2);
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.png) << shot.run.out << shot.run.err;
    const Png& png = *shot.png;
    const Rgb magenta{255, 0, 255};
    auto inked = [&](const engine::Rect& r) {
        return static_cast<double>(Count(png.In(r), [&](Rgb p) { return Near(p, magenta, 8); }));
    };
    const double whole = inked({80, 1480, 240, 240});
    EXPECT_NEAR(whole, static_cast<double>(png.In({100, 1500, 200, 200}).size()), 50);
    EXPECT_NEAR(inked({580, 1480, 240, 240}) / whole, 0.25, 0.02);
    EXPECT_TRUE(Near(png.AtLogical(700, 1600), magenta, 8));  // about its centre
    EXPECT_FALSE(Near(png.AtLogical(630, 1530), magenta, 60));
    EXPECT_EQ(inked({80, 1080, 240, 240}), 0);
    EXPECT_EQ(inked({580, 1080, 240, 240}), 0);
    EXPECT_EQ(Count(png.In({580, 1080, 240, 240}), [](Rgb p) { return Near(p, {255, 255, 255}, 60); }), 0u)
        << "the label of a flattened button shows";
    // The group's centre is (700, 500): the child's (500..700, 300..500) becomes (600..700, 400..500).
    EXPECT_NEAR(inked({480, 280, 440, 440}) / whole, 0.25, 0.02);
    EXPECT_TRUE(Near(png.AtLogical(650, 450), magenta, 8));
    EXPECT_FALSE(Near(png.AtLogical(550, 350), magenta, 60));
}

TEST_F(ScreenshotTest, TheLevelUpPopupIsDrawnAndThenGoneFromTheScreen) {
    const std::string drop = "wait 2\npress BuyButton\nwait 1\ndrag Item to Car1\n";  // past the splash
    const Shot open = Take({}, 0, drop + "wait 1\n");
    // Both runs start from a new install.
    for (const char* dir : {"game-data", "replay-data"}) std::filesystem::remove_all(work_ / dir);
    const Shot closed = Take({}, 0, drop + "wait 4.5\n");
    for (const Shot* shot : {&open, &closed}) {
        ASSERT_EQ(shot->run.exitCode, 0) << shot->run.out << shot->run.err;
        ASSERT_TRUE(shot->png);
        ASSERT_TRUE(shot->seen.captured) << shot->seen.log;
    }
    const TextSeen* caption = TextNamed(open.seen, "NitroUICaption");
    ASSERT_NE(caption, nullptr) << "the popup shows after the first nitro";
    const auto white = [](Rgb p) { return Near(p, Rgb{255, 255, 255}, 40); };
    const std::size_t inkOpen = Count(open.png->In(caption->rect), white);
    EXPECT_GE(inkOpen, 8u);
    EXPECT_EQ(TextNamed(closed.seen, "NitroUICaption"), nullptr);
    EXPECT_EQ(TextNamed(closed.seen, "ReachedLevelText"), nullptr);
    EXPECT_LT(Count(closed.png->In(caption->rect), white), inkOpen / 4) << "the caption's glyphs are gone";
}

TEST_F(ScreenshotTest, ATakenBoostShowsItsBarRunningDownUnderItsButton) {
    // The first rewarded ad has loaded by 8 s; its reward comes as it shows and its close
    // button says "Close" 5 s later; the 20 s boost of the sample then has about 12 s left.
    const std::string script =
        "wait 8\n"
        "press AutoTapButton\n"
        "wait 5.5\n"
        "press AdStandInCloseButton\n"
        "wait 2\n";
    const Shot shot = Take({}, 15.5, script, "540x960", front::GameSession::DefaultAssetsDir() / "remote_config.json");
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.out << shot.run.err;
    ASSERT_TRUE(shot.png);
    const Png& png = *shot.png;
    const Rgb bar = ToRgb({1, 0.85f, 0.2f, 1});
    // The bar's row under the button (its rectangle when full: x 20 to 300, y 1312 to 1332).
    const auto filled = [&](float x0, float x1) {
        const auto pixels = png.In({x0, 1316, x1 - x0, 12});
        return static_cast<double>(Count(pixels, [&](Rgb p) { return Near(p, bar, 20); })) / pixels.size();
    };
    EXPECT_GT(filled(24, 120), 0.9);   // the part still to run
    EXPECT_LT(filled(250, 296), 0.1);  // the part run down
    // The other boost was not taken: its bar is hidden.
    EXPECT_LT(filled(784, 1056), 0.1);
}
