// The engine assembled: scenes, routines, physics and pointer input running together
// through the frame phases of one Application.
#include "engine/Runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/PointerEventData.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Filled by the probes and compared in order, so a repeated or misplaced event fails a test just
// as a missing one does. It outlives each test, hence the clear in SetUp.
std::vector<std::string> g_events;

struct Ticker : Component {
    int ticks = 0;
    Routine Tick() {
        // Never returns by itself: the routine ends only when its owner stops it, which is what
        // the first test counts on.
        for (;;) {
            co_await WaitForSeconds(1.0);
            ++ticks;
        }
    }
    void Start() override { StartCoroutine(Tick()); }
};

struct TriggerProbe : Component {
    void OnTriggerEnter(Collider* other) override { g_events.push_back("enter " + other->gameObject()->name()); }
    void OnTriggerExit(Collider* other) override { g_events.push_back("exit " + other->gameObject()->name()); }
};

struct PointerProbe : Component {
    void OnPointerDown(const PointerEventData&) override { g_events.push_back("down " + name()); }
    void OnPointerUp(const PointerEventData&) override { g_events.push_back("up " + name()); }
};

struct Spawner : Component {
    bool spawned = false;
    void Update() override {
        g_events.push_back("update " + name());
        if (spawned) return;
        spawned = true;
        GameObject* child = SceneManager::Instance().CreateObject("late");
        // Marks the child as having spawned already. Its Update has not run yet, so the flag is in
        // place in time; without it each new object would create another.
        child->AddComponent<Spawner>()->spawned = true;
    }
    void Start() override { g_events.push_back("start " + name()); }
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These three keep their state outside the fixture, so they are reset on both sides of a
        // test: before, against leftovers, and after, to leave none behind.
        SceneManager::Instance().ResetForTests();
        Physics::ResetForTests();
        Input::ResetForTests();
        g_events.clear();
    }
    void TearDown() override {
        SceneManager::Instance().ResetForTests();
        Physics::ResetForTests();
        Input::ResetForTests();
    }
    // Declared before runtime, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the clock outlives its user.
    VirtualClock clock;
    Runtime runtime{clock};
    SceneManager& scenes = SceneManager::Instance();
};

}  // namespace

TEST_F(RuntimeTest, RoutinesStopWithTheirObjectAndNeverResumeAfterDestroy) {
    GameObject* go = scenes.CreateObject("ticker");
    auto* ticker = go->AddComponent<Ticker>();
    // Ticks fall near 1, 2 and 3 s; the extra 0.05 s keeps the third one clear of the end of the
    // run.
    runtime.app().RunFor(3.05);
    EXPECT_EQ(ticker->ticks, 3);
    ticker->SetEnabled(false);  // disabling only the component keeps its routines
    runtime.app().RunFor(1.0);
    EXPECT_EQ(ticker->ticks, 4);
    // Deactivating the object, unlike disabling the component above, stops the routine: three more
    // seconds add no tick.
    go->SetActive(false);
    runtime.app().RunFor(3.0);
    EXPECT_EQ(ticker->ticks, 4);
    go->SetActive(true);
    ticker->SetEnabled(true);
    // Reactivation does not bring the old routine back, so a new one is started by hand. Exactly
    // one tick in the next second shows that no second routine runs beside it.
    ticker->StartCoroutine(ticker->Tick());
    runtime.app().RunFor(1.0);
    EXPECT_EQ(ticker->ticks, 5);
    scenes.Destroy(go);
    runtime.app().RunFor(5.0);  // a resumed frame of a destroyed component would crash under ASan
    EXPECT_EQ(scenes.Find("ticker"), nullptr);
}

TEST_F(RuntimeTest, AKinematicBoxMovedByScriptEntersAndLeavesATrigger) {
    GameObject* gate = scenes.CreateObject("gate");
    auto* box = gate->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    box->SetIsTrigger(true);
    gate->AddComponent<TriggerProbe>();
    GameObject* car = scenes.CreateObject("car");
    car->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    car->transform()->SetPosition({0, 0, -5});
    // The car goes from z = -5 to 5 in steps of 0.1. The half sizes are 1 and 0.5, so the boxes
    // overlap while |z| is below 1.5, roughly steps 36 to 64; no step is long enough to jump the
    // gate.
    for (int i = 0; i < 100; ++i) {
        car->transform()->Translate({0, 0, 0.1f});
        runtime.app().RunFrames(1, 0.02);
    }
    EXPECT_EQ(g_events, (std::vector<std::string>{"enter car", "exit car"}));
}

TEST_F(RuntimeTest, APressOnTheScreenReachesTheColliderUnderIt) {
    GameObject* cam = scenes.CreateObject("camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform()->SetPosition({0, 0, -10});
    GameObject* target = scenes.CreateObject("target");
    target->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    target->AddComponent<PointerProbe>();
    runtime.app().RunFrames(1);
    const Vector3 screen = Camera::main()->WorldToScreenPoint({0, 0, 0});
    Input::Tap({screen.x, screen.y});
    runtime.app().RunFrames(3);
    Input::Tap({5, 5});  // a corner of the screen: nothing there
    runtime.app().RunFrames(3);
    EXPECT_EQ(g_events, (std::vector<std::string>{"down target", "up target"}));
}

TEST_F(RuntimeTest, ObjectsCreatedDuringUpdateStartBeforeTheirFirstUpdateNextFrame) {
    scenes.CreateObject("first")->AddComponent<Spawner>();
    runtime.app().RunFrames(2);
    // Frame 1 starts and updates first, whose Update creates late. Frame 2 runs the pending start
    // ahead of the updates, so late never updates unstarted.
    EXPECT_EQ(g_events, (std::vector<std::string>{"start first", "update first", "start late", "update first",
                                                  "update late"}));
}

// Once everything has started, the frames look for components to start only after
// something woke or was enabled: one switched on long after, in a still world, starts too.
TEST_F(RuntimeTest, ComponentsSwitchedOnLaterStartBeforeTheirFirstUpdate) {
    GameObject* held = scenes.CreateObject("held");
    held->AddComponent<Spawner>()->spawned = true;
    held->SetActive(false);
    GameObject* off = scenes.CreateObject("off");
    auto* spawner = off->AddComponent<Spawner>();
    spawner->spawned = true;
    spawner->SetEnabled(false);
    runtime.app().RunFrames(30);
    EXPECT_TRUE(g_events.empty());
    spawner->SetEnabled(true);
    runtime.app().RunFrames(30);
    held->SetActive(true);
    runtime.app().RunFrames(1);
    // Guards the iterator arithmetic below. The log should hold 34 entries: one start and 30
    // updates of off, then the three of the last frame.
    ASSERT_GE(g_events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(g_events.begin(), g_events.begin() + 2),
              (std::vector<std::string>{"start off", "update off"}));
    // held was created first, so it updates before off even though it started 30 frames later.
    EXPECT_EQ(std::vector<std::string>(g_events.end() - 3, g_events.end()),
              (std::vector<std::string>{"start held", "update held", "update off"}));
}

TEST_F(RuntimeTest, ASceneLoaderWithADelayMovesOnOnlyOnceItsSecondsHavePassed) {
    testsupport::TempDir dir{"scene-loader"};
    // The position in this list is the build index: boot.json is 0, next.json is 1. Each temporary
    // stream closes at the end of its statement, so the files are complete before they are loaded.
    std::ofstream(dir / "build.json") << R"({"scenes": ["boot.json", "next.json"]})";
    std::ofstream(dir / "boot.json")
        << R"({"objects": [{"name": "Loader", "components": [{"type": "SceneLoader", "buildIndex": 1, "delay": 1}]}]})";
    std::ofstream(dir / "next.json") << R"({"objects": [{"name": "Next"}]})";
    ASSERT_TRUE(scenes.LoadBuild(dir / "build.json"));
    ASSERT_TRUE(scenes.LoadSceneImmediate(0));
    runtime.app().RunFor(0.9);
    EXPECT_EQ(scenes.activeSceneBuildIndex(), 0);
    runtime.app().RunFor(0.2);
    EXPECT_EQ(scenes.activeSceneBuildIndex(), 1);

    // A delay out of range is a scene error, not a wait of any length.
    std::ofstream(dir / "boot.json")
        << R"({"objects": [{"name": "Loader", "components": [{"type": "SceneLoader", "buildIndex": 1, "delay": -1}]}]})";
    EXPECT_FALSE(scenes.LoadSceneImmediate(0));
}
