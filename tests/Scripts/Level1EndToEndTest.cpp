// The first level scene of the build, run as the game runs it: booted from assets/, on
// a virtual clock, driven by taps through the input layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "BootedGame.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "front/headless/InputScript.h"
#include "support/RemoteConfigFiles.h"
#include "support/TempDir.h"

using engine::SceneManager;
using State = CarPositionerScript::CarMoveState;

namespace {

constexpr float kOpenTrackX = 540, kOpenTrackY = 1300;  // off the merge area and the labels

float LocalZ(const char* name) { return SceneManager::Instance().Find(name)->transform()->localPosition().z; }

class Level1Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Boot()); }
    void Tap(float x, float y) {
        engine::Input::Tap({x, y});
        session_.app().RunFrames(2);
    }
    CarLevelManager* car() const {
        return SceneManager::Instance().Find("Car1")->GetComponent<CarLevelManager>();
    }
    CarPositionerScript* cps() const {
        return SceneManager::Instance().Find("Car1")->GetComponent<CarPositionerScript>();
    }

    testsupport::TempDir data_{"level1"};
    engine::VirtualClock clock_;
    front::GameSession session_{clock_, testsupport::ShippedBuildWithoutInterstitials(data_.path())};
};

}  // namespace

TEST_F(Level1Test, ATapOffTheMergeAreaDrivesTheCarToTheFarEndAndTheCooldownBringsItBack) {
    auto& app = session_.app();
    gametest::RunPastSplash(app);
    ASSERT_EQ(SceneManager::Instance().activeSceneName(), "Level1");
    ASSERT_EQ(cps()->carMoveState, State::idle);  // a fresh car waits for its first nitro
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Car1lock"), 1);

    car()->SetNitroLevel(1);  // what dropping the first nitro item does
    ASSERT_EQ(cps()->carMoveState, State::goMin);
    const float nearEnd = LocalZ("MinPos");
    const float farEnd = LocalZ("MaxPos");
    ASSERT_FLOAT_EQ(farEnd - nearEnd, 5);
    app.RunFor(3.0);  // the window moved one step ahead: the car catches up
    ASSERT_FLOAT_EQ(LocalZ("Car1"), nearEnd);

    // A tap on the merge area does not drive the car.
    const engine::Vector3 merge =
        engine::Camera::main()->WorldToScreenPoint(SceneManager::Instance().Find("MergeArea")->transform()->position());
    Tap(merge.x, merge.y);
    app.RunFor(0.5);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    EXPECT_FLOAT_EQ(LocalZ("Car1"), nearEnd);

    Tap(kOpenTrackX, kOpenTrackY);
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    app.RunFor(1.2);
    EXPECT_FLOAT_EQ(LocalZ("Car1"), farEnd);
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    app.RunFor(0.5);  // the 1.5 s cooldown is over
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    app.RunFor(2.0);
    EXPECT_FLOAT_EQ(LocalZ("Car1"), nearEnd);
    EXPECT_EQ(SceneManager::Instance().Find("DistanceText")->GetComponent<engine::Text>()->text, "47.50 m");  // the finish at 60
}

TEST(Level1Headless, AStoredNitroSetsTheCarOffAfterARelaunchAndAScriptedTapDrivesIt) {
    testsupport::TempDir data{"level1-headless"};
    front::HeadlessOptions options;
    options.boot = testsupport::ShippedBuildWithoutInterstitials(data.path());
    // The first run lasts until its level has started; the second taps once past the splash.
    auto script = front::ParseInputScript("wait 1.5\nrelaunch\n" + gametest::WaitPastSplash() +
                                          "tap 540 1300\nwait 1.2\nwait 3\n");
    ASSERT_FALSE(script.error) << *script.error;

    struct Sample {
        double time;
        float z;
        State state;
    };
    std::vector<Sample> second;  // the run after the relaunch
    float nearEnd = 0, farEnd = 0;
    int launches = 0;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    driver.onBoot = [&](front::GameSession& session) {
        const int launch = ++launches;
        session.app().AddHook(engine::FramePhase::LateUpdate, [&, launch] {
            engine::GameObject* go = SceneManager::Instance().Find("Car1");
            if (go == nullptr) return;
            auto* clm = go->GetComponent<CarLevelManager>();
            if (launch == 1) {
                // The first run gets its nitro from a dropped item, which stores it.
                if (clm->nitroLevel == 0) clm->SetNitroLevel(1);
                return;
            }
            nearEnd = LocalZ("MinPos");
            farEnd = LocalZ("MaxPos");
            second.push_back({engine::Application::Current()->time(), go->transform()->localPosition().z,
                              go->GetComponent<CarPositionerScript>()->carMoveState});
        });
    };
    ASSERT_EQ(driver.Run(script.commands), 0) << err.str();
    EXPECT_NE(out.str().find("2 launches"), std::string::npos) << out.str();
    ASSERT_FALSE(second.empty());

    // Set off by the stored nitro from the first frame of the second run.
    EXPECT_EQ(second.front().state, State::goMin);
    const auto top = std::max_element(second.begin(), second.end(),
                                      [](const Sample& a, const Sample& b) { return a.z < b.z; });
    EXPECT_FLOAT_EQ(top->z, farEnd);
    EXPECT_EQ(top->state, State::goMax);
    EXPECT_GT(top->time, gametest::kPastSplashSeconds);
    EXPECT_FLOAT_EQ(second.back().z, nearEnd);
    EXPECT_EQ(second.back().state, State::goMin);
}
