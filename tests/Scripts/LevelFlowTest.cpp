// The level flow of the whole build: start-up scenes, the persistent game manager, the
// level events, the wrap, the play statistics, restart, the map and a relaunch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BootedGame.h"
#include "QuorvaneCore/Core/InGameSettingsPopup.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/MapSceneCam.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Upgrader.h"
#include "engine/Application.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "platform/Haptics.h"
#include "support/RemoteConfigFiles.h"
#include "support/ConsoleCapture.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

using engine::PlayerPrefs;
using engine::SceneManager;
using gametest::Reports;
using nlohmann::json;

namespace {

// Active objects only.
engine::GameObject* Find(const char* name) { return SceneManager::Instance().Find(name); }
// Looked up afresh on each call, because a relaunch replaces the manager and a kept pointer would
// outlive it.
GameManager* Manager() { return SceneManager::Instance().FindObjectOfType<GameManager>(); }
std::string LevelLabel() { return Manager()->levelNumText->text; }
std::vector<Upgrader*> Items() { return SceneManager::Instance().FindObjectsOfType<Upgrader>(); }

// The game as shipped, booted on a virtual clock over a data directory of its own.
class LevelFlow : public ::testing::Test {
protected:
    // Builds a session over the fixture's data directory and runs it into the level. A second call
    // finds what the first session stored there.
    void Boot() {
        session_ = std::make_unique<front::GameSession>(
            clock_, testsupport::ShippedBuildWithoutInterstitials(data_.path()));
        ASSERT_TRUE(session_->Boot());
        gametest::RunPastSplash(app());
    }
    void Relaunch() {
        // The old session has to end first: Boot alone would construct the new one while the old
        // one was still alive, as the assignment drops the old object last.
        session_.reset();  // quits: stored preferences commit, every object goes
        Boot();
    }
    engine::Application& app() { return session_->app(); }
    // Find sees active objects only, so a hidden button fails here. The assertion returns from
    // this helper, not from the calling test.
    void TapButton(const char* name) {
        engine::GameObject* go = Find(name);
        ASSERT_NE(go, nullptr) << name;
        auto* element = go->GetComponent<engine::UIElement>();
        engine::Input::Tap(element->screenRect().center());
        app().RunFrames(3);  // the click, then a scene it loads
    }
    // Drives the car into the finish trigger.
    void ReachFinish() {
        engine::GameObject* car = Find("Car1");
        // Places the car straight on the finish instead of driving it there; the frames that
        // follow let the trigger notice it.
        car->transform()->SetPosition(Find("Finish")->transform()->position());
        app().RunFrames(3);
    }
    void SetUp() override {
        // The log is shared by the whole process. It is cleared before Boot so that sounds of the
        // start-up itself stay in it.
        engine::AudioLog::Clear();  // what earlier tests of the process played
        Boot();
    }

    testsupport::ScopedSdkReset sdk_;
    testsupport::ScopedCore core_;
    Reports reports_;
    testsupport::TempDir data_{"level-flow"};
    engine::VirtualClock clock_;
    // A pointer, so that Relaunch can end the session and build another while the directory, the
    // clock and the reports live on.
    std::unique_ptr<front::GameSession> session_;
};

}  // namespace

TEST_F(LevelFlow, AFreshInstallPlaysLevelOneAndTheFinishCompletesItOnceWithTheScore) {
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kFirstLevelScene);
    EXPECT_EQ(LevelLabel(), "Level 1");
    EXPECT_FALSE(Manager()->splashScreen->activeSelf());
    const auto started = reports_.Of("/v3/event", "level_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["level"], 1);
    EXPECT_EQ(started[0]["level_id"], "1");
    // The haptics follow the stored vibration switch and tapped once for the level.
    EXPECT_TRUE(platform::Haptics::IsHapticsActive());
    EXPECT_EQ(platform::Haptics::Played().size(), 1u);

    // The fraction shows how the score is made: 1234.9 must be reported as 1234, cut off and not
    // rounded to 1235.
    Find("Car1")->GetComponent<CarLevelManager>()->SetMoney(1234.9f);
    ReachFinish();
    ReachFinish();  // pushed back in: still one completion
    // Two separate counters: the first is the number shown to the player, the second the build
    // index of the scene to load. Each goes up by one, though the car reached the finish twice.
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber", 1), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("reachedLevel", 3), 4);
    const auto completed = reports_.Of("/v3/event", "level_completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["level"], 1);
    EXPECT_EQ(completed[0]["level_id"], "1");
    // The whole list is compared in order, so an added, missing or moved entry fails as well.
    const std::vector<std::pair<std::string, json>> ints = {{"", 0}, {".", 0}, {"score", 1234}};
    EXPECT_EQ(Reports::Entries(completed[0], "int"), ints);
    // One for the start of the level and one for its completion.
    EXPECT_EQ(platform::Haptics::Played().size(), 2u);
    const auto& sounds = engine::AudioLog::Events();
    EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(),
                            [](const engine::AudioEvent& e) { return e.clip == "level_completed"; }),
              1);

    // The success menu shows at once, its next button 3 s later, and the button
    // starts the next level with its number.
    EXPECT_TRUE(Manager()->successMenu->activeSelf());
    EXPECT_FALSE(Manager()->nextButton->activeSelf());
    // The two checks stand 0.1 s before the delay and 0.1 s after it, and so enclose the moment at
    // which the button appears.
    app().RunFor(GameManager::kNextButtonDelaySeconds - 0.1);
    EXPECT_FALSE(Manager()->nextButton->activeSelf());
    app().RunFor(0.2);
    // Asks for the whole hierarchy, as the tap that follows needs the parents of the button to be
    // active too.
    ASSERT_TRUE(Manager()->nextButton->activeInHierarchy());
    TapButton("NextButton");
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), PlayerPrefs::GetInt("reachedLevel", 3));
    EXPECT_EQ(LevelLabel(), "Level 2");
    EXPECT_FALSE(Manager()->successMenu->activeSelf());
    ASSERT_EQ(reports_.Of("/v3/event", "level_started").size(), 2u);
    EXPECT_EQ(reports_.Of("/v3/event", "level_started")[1]["level"], 2);
}

TEST_F(LevelFlow, PlayStatisticsEveryTwoMinutesOfGameTime) {
    // The minutes count from the end of the boot scene, so its length is added, and the time SetUp
    // has already run is taken off. The extra half second carries the run safely over the sixth
    // minute.
    app().RunFor(gametest::kBootSceneSeconds + 6 * 60 - gametest::kPastSplashSeconds + 0.5);  // six minutes of the game
    const auto reportsSent = reports_.Of("/v3/event", "play_transaction");
    // Six minutes at one report every two gives minutes 2, 4 and 6, so index 2 is the report of
    // minute 6.
    ASSERT_EQ(reportsSent.size(), 3u);
    const std::vector<std::pair<std::string, json>> ints = {{"minute", 6}};
    EXPECT_EQ(Reports::Entries(reportsSent[2], "int"), ints);
    std::vector<std::string> doubles;
    // Only the keys and their order are compared; the amounts depend on what the car earned in the
    // meantime.
    for (const auto& [key, value] : Reports::Entries(reportsSent[2], "double")) doubles.push_back(key);
    EXPECT_EQ(doubles, (std::vector<std::string>{"total_earn", "total_spend", "current_money"}));
    EXPECT_EQ(PlayerPrefs::GetInt("minute", 0), 6);
}

TEST_F(LevelFlow, FailShowsTheFailMenuAndSendsTheFailedEvent) {
    // Called directly, so this covers the menu and the event, not what leads to a failure.
    Manager()->Fail();
    EXPECT_TRUE(Manager()->failMenu->activeSelf());
    const auto failed = reports_.Of("/v3/event", "level_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["level"], 1);
    TapButton("RetryButton");
    EXPECT_FALSE(Manager()->failMenu->activeSelf());
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kFirstLevelScene);
}

TEST_F(LevelFlow, RestartClearsMoneyAndPartsButTheDocksKeepTheirItems) {
    TapButton("BuyButton");  // the free first item
    ASSERT_EQ(Items().size(), 1u);
    auto* car = Find("Car1")->GetComponent<CarLevelManager>();
    car->SetMoney(5000);
    car->SetNitroLevel(2);
    car->SetDiggerlevel(1);
    // A level other than the first, so that the label "Level 1" after the restart proves a reset.
    // The money and parts above are set to non-zero values for the same reason.
    PlayerPrefs::SetInt("fakeLevelNumber", 4);

    TapButton("RestartButton");
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kFirstLevelScene);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("money", 0), 0);
    // The default is 0, so this holds whether the restart deletes the key or stores a zero.
    EXPECT_EQ(PlayerPrefs::GetInt("Car1nitrolevel", 0), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1diggerLevel", 0), 0);
    EXPECT_EQ(LevelLabel(), "Level 1");
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0]->targetDock->name(), "Dock1");
}

TEST_F(LevelFlow, TheMapShowsTheLevelsAndItsPlayButtonReturnsToTheStoredLevel) {
    TapButton("MapButton");
    ASSERT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kMapScene);
    EXPECT_EQ(reports_.Of("/v3/event", "Map_Scene_Opened").size(), 1u);
    EXPECT_TRUE(Find("Car1")->activeSelf());  // driven already: shown with its parts
    auto* cam = Find("Main Camera")->GetComponent<MapSceneCam>();
    TapButton("MapPrevButton");  // already at the first
    // The targets count from 0, and a step back from the first one stays there.
    EXPECT_EQ(cam->target.get(), cam->targets[0].get());
    for (int i = 0; i < 8; ++i) TapButton("MapNextButton");  // stops at the last one allowed
    // maxlevel is a count and the targets are indexed from 0: with a count of 4, the last one
    // within reach is targets[3]. The eight taps must be enough to get there.
    EXPECT_EQ(cam->target.get(), cam->targets[cam->maxlevel - 1].get());
    // The camera travels to its target over time, hence the wait and the small tolerance on the
    // distance.
    app().RunFor(5);
    EXPECT_NEAR((Find("Main Camera")->transform()->position() - cam->target->transform()->position()).magnitude(), 0,
                1e-3);

    TapButton("MapPlayButton");
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), PlayerPrefs::GetInt("reachedLevel", 3));
    // One from the boot and one from the play button; opening the map starts no level.
    EXPECT_EQ(reports_.Of("/v3/event", "level_started").size(), 2u);
}

TEST_F(LevelFlow, FromEveryMapTargetTheLevelLabelsInViewAreWhollyOnTheScreen) {
    TapButton("MapButton");
    ASSERT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kMapScene);
    auto* cam = Find("Main Camera")->GetComponent<MapSceneCam>();
    const engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    for (int t = 0; t < cam->maxlevel; ++t) {
        SCOPED_TRACE(t);
        // Sets the target directly, without the buttons, so that each position is tested on its
        // own; the wait then lets the camera arrive.
        cam->SetTarget(t);
        app().RunFor(5);
        int inView = 0;
        for (int n = 1; n <= cam->maxlevel; ++n) {
            // The temporary string lives until the end of this statement, long enough for Find to
            // read its characters.
            const engine::GameObject* label = Find(("LevelMarker" + std::to_string(n) + "Label").c_str());
            ASSERT_NE(label, nullptr) << n;
            const engine::Vector3 at = label->transform()->position();
            const engine::Vector3 centre = camera->WorldToViewportPoint(at);
            // Viewport coordinates run from 0 to 1 across the screen, and z is the depth in front
            // of the camera. Only the height decides whether a label is skipped, so one that slips
            // off to the side is still checked and fails.
            if (centre.z <= 0 || centre.y < 0 || centre.y > 1) continue;  // above or below the screen
            ++inView;
            // The label panel is 220 units wide at its scale, along the world's x.
            const float half = 110 * label->transform()->localScale().x;
            // Tests the left edge, and the next line the right one. At a scale of 0.01, half is
            // 1.1 world units to either side of the centre.
            EXPECT_GE(camera->WorldToViewportPoint(at - engine::Vector3{half, 0, 0}).x, 0) << n;
            EXPECT_LE(camera->WorldToViewportPoint(at + engine::Vector3{half, 0, 0}).x, 1) << n;
        }
        // Without this, a camera that shows no label at all would pass, because the edge checks
        // would never run.
        EXPECT_GE(inView, 1);  // its own, and the next one but at the last
    }
}

TEST_F(LevelFlow, ARelaunchRestoresMoneyDocksPartLevelsAndPassedBarriers) {
    TapButton("BuyButton");
    auto* car = Find("Car1")->GetComponent<CarLevelManager>();
    car->SetMoney(777);
    car->SetNitroLevel(3);
    car->SetDiggerlevel(1);
    // Calls the barrier's own method instead of driving the car into it with a digger.
    Find("DiggerBarrier1")->GetComponent<ObstacleController>()->Destroy();
    app().RunFrames(2);

    Relaunch();
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), GameManager::kFirstLevelScene);
    // The earlier pointer died with the old session, so the car must be looked up again.
    car = Find("Car1")->GetComponent<CarLevelManager>();
    // A lower bound, since the car may earn while the new session runs past the splash.
    EXPECT_GE(PlayerPrefs::GetFloat("money", 0), 777);
    EXPECT_EQ(car->nitroLevel, 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1diggerLevel", 0), 1);
    // Find skips inactive objects, so a null result means that the barrier is not shown.
    EXPECT_EQ(Find("DiggerBarrier1"), nullptr);  // hidden from the start
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(Items()[0]->targetDock->name(), "Dock1");
}

TEST_F(LevelFlow, TheSettingsPopupSwitchesTheHapticsAndTheMusic) {
    ASSERT_NE(AudioManager::Instance, nullptr);
    ASSERT_TRUE(AudioManager::Instance->m_MusicSource);
    EXPECT_TRUE(AudioManager::Instance->m_MusicSource->isPlaying());  // since the boot scene unloaded
    TapButton("SettingsButton");
    // The toggle is an object of the popup, so the settings button has to be tapped first.
    TapButton(InGameSettingsPopup::VibrationToggleName);
    EXPECT_FALSE(platform::Haptics::IsHapticsActive());
    // The default is 1, so reading 0 proves that the switch was really stored.
    EXPECT_EQ(PlayerPrefs::GetInt(Quorvane::KeyInGameVibrationEnabled, 1), 0);
    // Tapped twice, off and on again, so the sound ends as it began and the haptics are the one
    // setting left changed for the relaunch.
    TapButton(InGameSettingsPopup::SoundToggleName);
    EXPECT_FALSE(AudioManager::Instance->m_MusicSource->isPlaying());
    TapButton(InGameSettingsPopup::SoundToggleName);
    EXPECT_TRUE(AudioManager::Instance->m_MusicSource->isPlaying());

    // The stored switch holds on the next launch.
    Relaunch();
    EXPECT_FALSE(platform::Haptics::IsHapticsActive());
}

// A build of its own: ten scenes with the manager in the second and the levels
// wrapping after index 4.
class LevelWrap : public ::testing::Test {
protected:
    // Writes the build and constructs the session without booting it, since Boot must first put a
    // level into the store.
    void SetUp() override {
        const auto dir = data_.path() / "assets";
        std::filesystem::create_directories(dir / "scenes");
        json build = {{"scenes", json::array()}};
        for (int i = 0; i < 10; ++i) {
            const std::string file = "scenes/s" + std::to_string(i) + ".json";
            json objects = json::array();
            // Scene 0 passes control to scene 1, and scene 1 holds the manager, which loads the
            // level. The other scenes are empty, as the tests ask just for their index.
            if (i == 0) objects.push_back({{"name", "Boot"}, {"components", {{{"type", "SceneLoader"}, {"buildIndex", 1}}}}});
            if (i == 1) objects.push_back({{"name", "GM"}, {"components", {{{"type", "GameManager"}, {"loopAfter", 4}}}}});
            // The temporary stream closes the file at the end of the statement, so it is complete
            // before the session reads it.
            std::ofstream(dir / file) << json{{"objects", objects}}.dump();
            build["scenes"].push_back(file);
        }
        std::ofstream(dir / "build.json") << build.dump();
        std::ofstream(dir / "settings.json") << "{}";
        session_ = std::make_unique<front::GameSession>(clock_, front::BootOptions{dir, data_.path() / "data", 1});
    }
    void Boot(int storedLevel) {
        std::filesystem::create_directories(data_.path() / "data");
        // The level is written and the store closed before the session boots, so the manager finds
        // it as if an earlier launch had left it.
        PlayerPrefs::Open(data_.path() / "data" / "prefs.db");
        PlayerPrefs::SetInt("reachedLevel", storedLevel);
        PlayerPrefs::Close();
        ASSERT_TRUE(session_->Boot());
        // Enough frames to go from scene 0 through the manager's scene into the level.
        session_->app().RunFrames(3);
    }

    testsupport::ScopedSdkReset sdk_;
    testsupport::ConsoleCapture console_;
    testsupport::TempDir data_{"level-wrap"};
    engine::VirtualClock clock_;
    std::unique_ptr<front::GameSession> session_;
};

// Calls Success for chosen positions in the build and follows the stored index.
TEST_F(LevelWrap, TheLevelAfterTheLastIsTheFirstAfterLoopAfter) {
    Boot(3);
    struct Case {
        int reached, next;
    };
    // The build ends at index 9. From 3 and from 8 the next index is one higher; from 9 it returns
    // to 5, the scene after loopAfter.
    for (const Case c : {Case{3, 4}, Case{8, 9}, Case{9, 5}}) {
        SCOPED_TRACE(c.reached);
        PlayerPrefs::SetInt("reachedLevel", c.reached);
        Manager()->Success();
        EXPECT_EQ(PlayerPrefs::GetInt("reachedLevel", 0), c.next);
    }
    // Three successes on a start of 1 make 4: the number shown keeps counting and does not wrap
    // with the index.
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber", 1), 4);
}

// Inherits the small build and runs once for each stored level listed at the end.
class StoredLevelOutsideTheBuild : public LevelWrap, public ::testing::WithParamInterface<int> {};

TEST_P(StoredLevelOutsideTheBuild, LoadsAndStoresTheFirstLevelOfTheWrap) {
    Boot(GetParam());
    // loopAfter is 4, so the wrap begins at 5, the same place that follows the last level.
    EXPECT_EQ(SceneManager::Instance().activeSceneBuildIndex(), 5);
    // The stored value is replaced as well, so the next launch starts from an index that exists.
    EXPECT_EQ(PlayerPrefs::GetInt("reachedLevel", 0), 5);
    // A bad stored level is reported exactly once and as a warning; the game goes on, and no error
    // is logged.
    EXPECT_EQ(console_.Count(engine::LogType::Warning, "is not a level of this build"), 1u);
    EXPECT_EQ(console_.Count(engine::LogType::Error), 0u);
}

// The map, a start-up scene, past the end, far past it and negative.
INSTANTIATE_TEST_SUITE_P(Indices, StoredLevelOutsideTheBuild, ::testing::Values(2, 0, 10, 1000, -1));
