// The obstacles and pickups of the first level scene, met one after the other by a car
// whose part levels the test raises as merged items would.
#include <gtest/gtest.h>

#include <string>

#include "BootedGame.h"
#include "Scripts/BallWall.h"
#include "Scripts/Bomber.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/Firee.h"
#include "engine/Collider.h"
#include "engine/Input.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/PlayerPrefs.h"
#include "engine/Rigidbody.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "support/RemoteConfigFiles.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

using engine::PlayerPrefs;
using engine::SceneManager;
using State = CarPositionerScript::CarMoveState;

namespace {

engine::GameObject* Find(const std::string& name) { return gametest::AnyObject(name); }
using gametest::LocalZ;
using gametest::Shown;

class Level1ObstaclesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Boot()); }
    void RunFor(double s) { session_.app().RunFor(s); }
    void Tap() {
        engine::Input::Tap({540, 1300});  // open track, off the merge area and the labels
        session_.app().RunFrames(2);
    }
    CarLevelManager* car() const { return Find("Car1")->GetComponent<CarLevelManager>(); }
    CarPositionerScript* cps() const { return Find("Car1")->GetComponent<CarPositionerScript>(); }
    // Nitro, wheel, engine and roller, as dropped items would set them.
    void Levels(int nitro, int wheel, int engine, int roller) {
        car()->SetNitroLevel(nitro);
        car()->SetWheelLevel(wheel);
        car()->SetEngineLevel(engine);
        car()->SetRollerLevel(roller);
    }
    int FrozenWallParts() const {
        int n = 0;
        for (const auto& part : Find("DiggerWall1")->GetComponent<BallWall>()->childs) {
            auto* body = part->GetComponent<engine::Rigidbody>();
            n += body->constraints() == engine::RigidbodyConstraints::FreezeAll ? 1 : 0;
        }
        return n;
    }

    testsupport::ConsoleCapture console_;
    testsupport::TempDir data_{"level1-obstacles"};
    engine::VirtualClock clock_;
    front::GameSession session_{clock_, testsupport::ShippedBuildWithoutInterstitials(data_.path())};
};

TEST_F(Level1ObstaclesTest, TheCarMeetsDustAPickupAWallAFireAndAResetTriggerInTurn) {
    RunFor(gametest::kPastSplashSeconds - 0.1);
    ASSERT_EQ(SceneManager::Instance().activeSceneName(), "Level1");
    const std::string barrierKeys[] = {"Level1_DiggerBarrier1passed", "Level1_ChainBarrier1passed"};

    // The launcher's level-1 bombs reach the level-2 wall: it shows its parts but stands.
    auto* wall = Find("DiggerWall1")->GetComponent<BallWall>();
    EXPECT_TRUE(wall->firstTouch);
    EXPECT_FALSE(Find("DiggerWall1")->GetComponent<engine::MeshRenderer>()->enabled());
    EXPECT_EQ(FrozenWallParts(), 21);
    EXPECT_TRUE(Shown("DiggerWall1Part00"));
    const std::size_t pool = Find("Bomber1")->GetComponent<Bomber>()->bombs.size();
    EXPECT_GE(pool, 3u);
    EXPECT_LE(pool, 8u);
    for (const char* name : {"DustParticles", "QuestionPickup", "Fire1", "DiggerBarrier1", "ChainBarrier1"}) {
        EXPECT_TRUE(Shown(name)) << name;
    }
    ASSERT_EQ(cps()->carMoveState, State::idle);

    // Dust at 14: the window 10..15 brings the duster into it.
    Levels(1, 1, 1, 0);
    RunFor(1.0);
    EXPECT_EQ(Find("DustParticles")->GetComponent<engine::ParticleSystem>()->main.startColor,
              (engine::Color{1, 1, 1, 0}));
    EXPECT_FALSE(Find("DustCloud")->GetComponent<engine::Collider>()->enabled());
    RunFor(5.0);
    EXPECT_FALSE(Shown("DustParticles"));

    // The question mark at 20 stops the car; declining sends it on.
    Levels(1, 1, 1, 1);  // 15..20
    RunFor(1.5);
    Tap();
    RunFor(0.5);
    ASSERT_EQ(cps()->carMoveState, State::stop);
    EXPECT_TRUE(Shown("QuestionPopup"));
    const float stoppedAt = LocalZ("Car1");
    EXPECT_LT(stoppedAt, 19.0f);
    ASSERT_TRUE(engine::UI::Click("QuestionNoThanksButton"));
    EXPECT_FALSE(Shown("QuestionPickup"));
    EXPECT_EQ(cps()->carMoveState, State::goMin);

    // The digger barrier at 32 holds the window at its stop, clear of the wall at 31, until
    // the digger comes.
    Levels(2, 2, 1, 1);  // 25..30
    EXPECT_FLOAT_EQ(LocalZ("MaxPos"), 27.0f);
    car()->SetDiggerlevel(1);
    EXPECT_FLOAT_EQ(LocalZ("MaxPos"), 30);
    RunFor(1.5);
    Tap();
    RunFor(0.8);
    EXPECT_EQ(PlayerPrefs::GetString(barrierKeys[0]), "true");
    EXPECT_FALSE(Shown("DiggerBarrier1"));
    EXPECT_TRUE(wall->detached);
    EXPECT_EQ(FrozenWallParts(), 0);
    EXPECT_FALSE(Find("DiggerWall1")->GetComponent<engine::Collider>()->enabled());
    RunFor(2.5);
    EXPECT_FALSE(Shown("DiggerWall1Part00"));
    EXPECT_FALSE(Shown("DiggerWall1Part26"));

    // The fire at 44 meets the extinguisher reaching ahead of the car, and goes out.
    Levels(2, 2, 2, 2);  // 35..40
    RunFor(1.5);
    Tap();
    RunFor(0.7);
    EXPECT_TRUE(Shown("Fire1"));
    EXPECT_LT(Find("Fire1")->GetComponent<Firee>()->scale, 1.3f);
    RunFor(1.5);
    EXPECT_FALSE(Shown("Fire1"));

    // The chain barrier at 55 holds the window at 52.5; with a chain the car crosses
    // the reset trigger behind it, which uses up digger and chain.
    Levels(3, 3, 3, 2);  // 50..55
    EXPECT_FLOAT_EQ(LocalZ("MaxPos"), 52.5f);
    car()->SetChainlevel(1);
    RunFor(2.0);
    Tap();
    RunFor(1.0);
    EXPECT_EQ(PlayerPrefs::GetString(barrierKeys[1]), "true");
    EXPECT_FALSE(Shown("ChainBarrier1"));
    EXPECT_EQ(car()->diggerLevel, 0);
    EXPECT_EQ(car()->chainLevel, 0);

    // Back from the map, both barriers stay passed; the finish brings them back.
    ASSERT_TRUE(SceneManager::Instance().LoadScene("Level1"));
    session_.app().RunFrames(3);
    EXPECT_FALSE(Shown("DiggerBarrier1"));
    EXPECT_FALSE(Shown("DiggerWall1"));
    EXPECT_FALSE(Shown("ChainBarrier1"));
    EXPECT_TRUE(car()->obstacles.empty());
    Find("Car1")->transform()->SetLocalPosition({0, 0, LocalZ("Finish")});
    session_.app().RunFrames(3);
    for (const auto& key : barrierKeys) EXPECT_EQ(PlayerPrefs::GetString(key), "false") << key;

    for (const auto& e : console_.Texts(engine::LogType::Error)) ADD_FAILURE() << e;
}

}  // namespace
