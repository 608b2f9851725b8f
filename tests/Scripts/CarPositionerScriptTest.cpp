// Tap motion: what counts as a tap, the push toward the far end, the cooldown and the
// drift back, the auto-tap boost, the distance label and the particle strengths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CarSceneFixture.h"
#include "Scripts/NitroController.h"
#include "Scripts/Rotator.h"
#include "engine/ParticleSystem.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"

using cartest::CarSceneTest;
using engine::PlayerPrefs;
using engine::Vector3;
using State = CarPositionerScript::CarMoveState;

namespace {

// Adds a moving car to the shared scene and readers for what a push changes. The readers use what
// Obj returns without a check, so they need a loaded scene that still holds these objects.
class TapMotionTest : public CarSceneTest {
public:
    // A car set off by nitro 1, at the near end of its window, which is put at 0..5.
    void StartMovingCar() {
        // Has to be stored before the scene starts: with no stored level the car comes up idle, as
        // the idle test shows, and a push would not move it.
        PlayerPrefs::SetInt("Car1nitrolevel", 1);
        nlohmann::json scene = cartest::BaseScene();
        for (auto& o : scene["objects"]) {
            if (o["name"] == "MinPos") o["pos"] = {0, 0, -5};  // car level 2 is one step ahead
        }
        Start(scene);
        ASSERT_FLOAT_EQ(MinZ(), 0);
    }
    engine::ParticleSystem* Dust() const { return Obj("Dust")->GetComponent<engine::ParticleSystem>(); }
    engine::ParticleSystem* Flame() const { return Obj("N1Flame")->GetComponent<engine::ParticleSystem>(); }
    Vector3 RotatorSpeed() const { return Obj("W")->GetComponent<Rotator>()->speed; }
    float BodyRefPitch() const { return Obj("BodyRef")->transform()->localEulerAngles().x; }
};

}  // namespace

// Times count from the tap, whose own frame already takes 1/60 s off the 1 s cooldown. After 0.9 s
// more about 0.917 s have passed and the push still holds; after another 0.2 s about 1.117 s have
// passed and the drift has begun.
TEST_F(TapMotionTest, ATapPushesTheCarToTheFarEndAndTheCooldownLetsItDriftBack) {
    StartMovingCar();
    ASSERT_EQ(cps()->carMoveState, State::goMin);
    EXPECT_EQ(Dust()->emission.rateOverTime.constant, 6);
    EXPECT_EQ(Flame()->main.startSpeed.constantMax, 2);  // 4 halved when the nitro starts

    TapOpenTrack();
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    EXPECT_EQ(Dust()->emission.rateOverTime.constant, 30);
    EXPECT_EQ(Dust()->main.startSpeed.constantMin, 6);
    EXPECT_EQ(Dust()->main.startSpeed.constantMax, 12);
    EXPECT_EQ(Flame()->main.startSpeed.constantMax, 4);
    // 355 is a pitch of -5 degrees read back in the range 0 to 360. The later check for more than
    // 350 would fail for a body still at 0.
    EXPECT_NEAR(BodyRefPitch(), 355, 1e-3);
    EXPECT_EQ(RotatorSpeed(), (Vector3{100, 0, 0}));

    RunFor(0.9);
    EXPECT_FLOAT_EQ(CarZ(), 5);  // slowed to a stop exactly at the far end
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    // The body has leaned toward its reference.
    EXPECT_GT(Obj("Body")->transform()->localEulerAngles().x, 350);

    RunFor(0.2);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    EXPECT_EQ(Dust()->emission.rateOverTime.constant, 6);
    EXPECT_EQ(Flame()->main.startSpeed.constantMax, 2);
    EXPECT_NEAR(BodyRefPitch(), 0, 1e-3);
    EXPECT_EQ(RotatorSpeed(), (Vector3{10, 0, 0}));
    EXPECT_EQ(cps()->cooldTime, 0);

    // The way back is 5 units at speed 4, or 1.25 s. One second leaves the car on its way, and the
    // half second after it is enough to reach the near end, where the drift stops instead of
    // running past 0.
    RunFor(1.0);
    EXPECT_LT(CarZ(), 5);
    RunFor(0.5);
    EXPECT_FLOAT_EQ(CarZ(), 0);
}

TEST_F(TapMotionTest, AnIdleCarShowsThePushButStaysPut) {
    Start(cartest::BaseScene());
    ASSERT_EQ(cps()->carMoveState, State::idle);
    TapOpenTrack();
    EXPECT_EQ(cps()->carMoveState, State::idle);
    EXPECT_EQ(cps()->cooldTime, 1);
    EXPECT_NEAR(BodyRefPitch(), 355, 1e-3);
    EXPECT_EQ(RotatorSpeed(), (Vector3{100, 0, 0}));
    EXPECT_EQ(Dust()->emission.rateOverTime.constant, 6);  // wheel dust only when moving
    RunFor(2.0);
    EXPECT_EQ(CarZ(), 0);
    EXPECT_EQ(cps()->cooldTime, 1);  // nothing runs down while idle
}

TEST_F(TapMotionTest, TapsThatDoNotCount) {
    struct Case {
        std::string what;
        std::function<void(TapMotionTest&)> tap;
        std::function<void(CarPositionerScript&)> before;
        State stateAfter;
    };
    // The label case aims at the middle of EngineText, whose rectangle starts at 440, 1800 and
    // measures 200 by 80.
    const std::vector<Case> cases = {
        {"on the merge area", [](TapMotionTest& t) { t.TapMergeArea(); }, nullptr, State::goMin},
        {"on a label", [](TapMotionTest& t) { t.TapAt(540, 1840); }, nullptr, State::goMin},
        {"while the car is stopped", [](TapMotionTest& t) { t.TapOpenTrack(); },
         [](CarPositionerScript& c) { c.carMoveState = State::stop; }, State::stop},
        {"during the auto-tap boost", [](TapMotionTest& t) { t.TapOpenTrack(); },
         [](CarPositionerScript& c) { c.autoClickEnabled = true; }, State::goMin},
        {"a held finger after its first frame",
         [](TapMotionTest& t) {
             // The finger stays down until Release. The frames after the restart check the held
             // finger and then its release, neither of which may start a push.
             engine::Input::Press(engine::Vector2{540, 1200});
             t.Frames(1);
             // The press counted in its first frame; start over from rest.
             t.cps()->cooldTime = 0;
             t.cps()->carMoveState = State::goMin;
             t.Obj("Car1")->transform()->SetLocalPosition({0, 0, 0});
             t.Frames(3);
             engine::Input::Release();
             t.Frames(2);
         },
         nullptr, State::goMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteAll();
        StartMovingCar();
        // Runs after the load, since each load creates a new script object. The check is needed
        // because calling an empty std::function throws.
        if (c.before) c.before(*cps());
        c.tap(*this);
        EXPECT_EQ(cps()->carMoveState, c.stateAfter);
        // A cooldown still at 0 shows that the tap was ignored, which the state alone cannot: an
        // idle car keeps its state although its tap counts.
        EXPECT_EQ(cps()->cooldTime, 0);
        EXPECT_EQ(CarZ(), 0);
    }
}

TEST_F(TapMotionTest, ATapInTheLastFramesOfTheCooldownRestartsTheFullCooldown) {
    StartMovingCar();
    TapOpenTrack();
    // With the tap's own frame this makes about 58 of the cooldown's 60 frames, leaving some 0.033
    // s. If the second tap did not restart it, the push would end within a few frames and the
    // check after 0.9 s would find goMin.
    RunFor(0.95);
    ASSERT_EQ(cps()->carMoveState, State::goMax);
    ASSERT_LT(cps()->cooldTime, 0.1f);
    TapOpenTrack();
    EXPECT_NEAR(cps()->cooldTime, 1 - 1.0 / 60, 1e-5);
    RunFor(0.9);  // well past the first tap's cooldown
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    RunFor(0.2);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
}

TEST_F(TapMotionTest, DuringTheAutoTapBoostTheCooldownHoldsAndTheCarStaysPushed) {
    StartMovingCar();
    cps()->autoClickEnabled = true;
    cps()->AutoClick();
    cps()->carMoveState = State::goMax;  // the boost's caller turns goMin into goMax
    EXPECT_EQ(Dust()->emission.rateOverTime.constant, 30);
    EXPECT_EQ(Flame()->main.startSpeed.constantMax, 4);
    EXPECT_NEAR(BodyRefPitch(), 355, 1e-3);
    EXPECT_EQ(RotatorSpeed(), (Vector3{100, 0, 0}));
    EXPECT_EQ(cps()->cooldTime, 0);  // AutoClick leaves the cooldown to its caller

    RunFor(5.0);
    EXPECT_EQ(cps()->carMoveState, State::goMax);
    EXPECT_FLOAT_EQ(CarZ(), 5);
    EXPECT_EQ(cps()->cooldTime, 0);

    cps()->autoClickEnabled = false;
    Frames(1);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
}

TEST_F(TapMotionTest, OneFramesMoveFollowsTheStateAndWhereTheCarIs) {
    struct Case {
        std::string what;
        State state;
        float carZ, minZ, maxZ;
        float expectedStep;  // signed z change in one 1/60 s frame
    };
    const float dt = 1.0f / 60;
    // The expected pushes fit 20 times the distance to the far end divided by 5, with that factor
    // held between 0.1 and 5: 20 units give 4, 40 give 8 and are cut to 5, and 0.1 gives 0.02 and
    // is raised to 0.1. Backing up and drifting use the flat speed 4, and catching up with the
    // near end the flat 20.
    const std::vector<Case> cases = {
        {"push over the whole window", State::goMax, 0, 0, 5, 20 * 1.0f * dt},
        {"push from far behind speeds up", State::goMax, 0, 0, 20, 20 * 4.0f * dt},
        {"the push factor stops at 5", State::goMax, 0, 0, 40, 20 * 5.0f * dt},
        {"close to the end it keeps a tenth", State::goMax, 4.9f, 0, 5, 20 * 0.1f * dt},
        {"ahead of the far end it backs up", State::goMax, 8, 0, 5, -4 * dt},
        {"drifting back", State::goMin, 3, 0, 5, -4 * dt},
        {"behind the near end it drives forward", State::goMin, -3, 0, 5, 20 * dt},
        {"stopped", State::stop, 3, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteAll();
        StartMovingCar();
        // The markers are placed after the start, because loading builds the scene anew and moves
        // MinPos.
        Obj("MinPos")->transform()->SetLocalPosition({0, 0, c.minZ});
        Obj("MaxPos")->transform()->SetLocalPosition({0, 0, c.maxZ});
        Obj("Car1")->transform()->SetLocalPosition({0, 0, c.carZ});
        cps()->carMoveState = c.state;
        // A cooldown of 100 keeps a push from ending within the measured frame.
        cps()->cooldTime = c.state == State::goMin ? 0 : 100;
        Frames(1);
        EXPECT_NEAR(CarZ() - c.carZ, c.expectedStep, 1e-4);
    }
}

// The label shows the distance to the finish without its sign, less 7.5. At z 35 that is 5 - 7.5 =
// -2.50, and at z 50, past the finish, 10 - 7.5 = 2.50. At 32.501 the result is -0.001, which must
// read 0.00 and not -0.00.
TEST_F(TapMotionTest, TheDistanceLabelSubtractsSevenAndAHalfAndMayGoNegative) {
    struct Case {
        float carZ;
        std::string text;
    };
    // The finish stands at z 40.
    const std::vector<Case> cases = {
        {0, "32.50 m"}, {30, "2.50 m"}, {32.5f, "0.00 m"}, {32.501f, "0.00 m"}, {35, "-2.50 m"}, {50, "2.50 m"},
        {-10, "42.50 m"},
    };
    Start(cartest::BaseScene());  // idle, so the car stays where it is put
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carZ);
        Obj("Car1")->transform()->SetLocalPosition({0, 0, c.carZ});
        Frames(1);
        EXPECT_EQ(Label("Distance"), c.text);
    }
}

TEST_F(TapMotionTest, ParticleStrengthsSwitchOnlyFromTheOtherState) {
    StartMovingCar();
    engine::ParticleSystem* dust = Dust();
    ASSERT_TRUE(cps()->wheelparticlesMinimized);
    // Already at minimum: a second minimum leaves the system alone.
    dust->emission.rateOverTime = engine::MinMaxCurve(99.0f);
    cps()->SetWheelParticlesMin();
    EXPECT_EQ(dust->emission.rateOverTime.constant, 99);
    cps()->SetWheelParticlesMax();
    cps()->SetWheelParticlesMax();
    EXPECT_EQ(dust->emission.rateOverTime.constant, 30);
    EXPECT_FALSE(cps()->wheelparticlesMinimized);

    auto* nitro = Obj("N1")->GetComponent<NitroController>();
    ASSERT_TRUE(nitro->minimized);
    // A reference to the flame's own curve, so the checks below read current values and the later
    // assignment changes the flame itself.
    engine::MinMaxCurve& speed = Flame()->main.startSpeed;
    nitro->SetMin();
    EXPECT_EQ(speed.constantMin, 1);
    EXPECT_EQ(speed.constantMax, 2);
    nitro->SetMax();
    nitro->SetMax();
    EXPECT_EQ(speed.constantMin, 2);
    EXPECT_EQ(speed.constantMax, 4);

    // A system that is hidden keeps its speed, though the state still flips.
    Obj("N1Flame")->SetActive(false);
    nitro->SetMin();
    EXPECT_TRUE(nitro->minimized);
    EXPECT_EQ(speed.constantMax, 4);

    // A single-valued speed changes too.
    Obj("N1Flame")->SetActive(true);
    // The hidden SetMin left the state at minimized, so the SetMax below is a real switch and
    // doubles 5 to 10.
    speed = engine::MinMaxCurve(5.0f);
    nitro->SetMax();
    EXPECT_EQ(speed.Evaluate(), 10);
}

TEST_F(TapMotionTest, SetStateToMinAndTheRotatorsSpin) {
    StartMovingCar();
    cps()->carMoveState = State::stop;
    cps()->SetStateToMin();
    EXPECT_EQ(cps()->carMoveState, State::goMin);

    auto* rotator = Obj("W")->GetComponent<Rotator>();
    cps()->rotators.clear();  // keep the motion script from changing the speed
    rotator->speed = {90, 0, 0};
    // The wheel may have turned during the start, and the angle is measured from zero: 90 degrees
    // per second for 0.5 s gives 45.
    Obj("W")->transform()->SetLocalRotation(engine::Quaternion::identity());
    RunFor(0.5);
    EXPECT_NEAR(Obj("W")->transform()->localEulerAngles().x, 45, 1e-2);
}
