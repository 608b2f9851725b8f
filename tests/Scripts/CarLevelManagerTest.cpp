// Part levels, the run window they place on the track, barriers that cut it, and the
// finish.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "CarSceneFixture.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/NitroController.h"
#include "Scripts/UpgradeVisualizer.h"
#include "Scripts/Upgrader.h"
#include "engine/Collider.h"
#include "engine/ParticleSystem.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"

using cartest::CarSceneTest;
using engine::PlayerPrefs;
using nlohmann::json;
using State = CarPositionerScript::CarMoveState;

namespace {

// The defaults describe a fresh car. Its wheel starts at 1, so the four counted parts add up to
// car level 1. Initialisers with four values leave digger and chain at 0.
struct Levels {
    int nitro = 0, wheel = 1, engine = 0, roller = 0, digger = 0, chain = 0;
};

// Call this before Start, because the scene reads the stored levels while it starts up. The nitro
// key ends in a lower-case "level", while the other five use "Level"; a key spelled differently
// would leave the car on its default.
void Store(const Levels& l) {
    PlayerPrefs::SetInt("Car1nitrolevel", l.nitro);
    PlayerPrefs::SetInt("Car1wheelLevel", l.wheel);
    PlayerPrefs::SetInt("Car1engineLevel", l.engine);
    PlayerPrefs::SetInt("Car1rollerLevel", l.roller);
    PlayerPrefs::SetInt("Car1diggerLevel", l.digger);
    PlayerPrefs::SetInt("Car1chainLevel", l.chain);
}

// Adds two probes to the car scene. ShownOf returns names in index order, so comparing it with a
// one-element list proves both that the right model is shown and that its siblings are hidden.
// Popups reads a running counter, which start-up already raises, so tests that need the effect of
// one call compare it before and after.
class CarLevelTest : public CarSceneTest {
protected:
    // The shown models among prefix0 .. prefix(count - 1).
    std::vector<std::string> ShownOf(const std::string& prefix, int count) const {
        std::vector<std::string> shown;
        for (int i = 0; i < count; ++i) {
            if (Shown(prefix + std::to_string(i))) shown.push_back(prefix + std::to_string(i));
        }
        return shown;
    }
    int Popups() const { return Obj("Visualizer")->GetComponent<UpgradeVisualizer>()->visualisenumber; }
};

}  // namespace

// The near end is the first z + (carLevel - 1) * 5 * multiplier, where carLevel is nitro + wheel +
// engine + roller. Levels 2, 3, 1, 1 give 7, so 3 + 6 * 5 = 33. Levels 1 and 2 at scale 0.5 give 3
// + 2 * 5 * 0.5 = 8. The scale moves the window but does not stretch it: the far end stays 5 units
// ahead.
TEST_F(CarLevelTest, StoredLevelsPlaceTheWindowFiveUnitsPerLevelFromTheFirstPosition) {
    struct Case {
        Levels levels;
        float multiplier;
        int carLevel;
        float minZ;  // from the first position z 3
    };
    const std::vector<Case> cases = {
        {{0, 1, 0, 0}, 1, 1, 3},       // fresh car: the window starts where it was put
        {{2, 3, 1, 1}, 1, 7, 33},      // 30 units ahead
        {{0, 1, 0, 0}, 0, 1, 3},       // 0 means 1
        {{1, 1, 0, 0}, 2, 2, 13},      // the scale multiplies every step
        {{1, 2, 0, 0}, 0.5f, 3, 8},
        {{4, 4, 4, 4}, 1, 16, 78},
        {{0, 0, 0, 0}, 1, 0, -2},      // below level 1 the window moves back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "levels " << c.levels.nitro << c.levels.wheel << c.levels.engine
                                          << c.levels.roller << " x" << c.multiplier);
        // The cases share one preference store. Without this, the levels and the lock written by
        // the previous case would carry over, and the check of Car1lock below would prove nothing.
        PlayerPrefs::DeleteAll();
        Store(c.levels);
        json scene = cartest::BaseScene();
        for (auto& o : scene["objects"]) {
            // The odd x and y values show that placing the window changes z only.
            if (o["name"] == "MinPos") o["pos"] = {0.5, 0.25, 3};
        }
        cartest::CarLevelFields(scene)["positionerZMultiplier"] = c.multiplier;
        Start(scene);
        EXPECT_EQ(car()->carLevel, c.carLevel);
        const engine::Vector3 minPos = Obj("MinPos")->transform()->localPosition();
        const engine::Vector3 maxPos = Obj("MaxPos")->transform()->localPosition();
        EXPECT_EQ(minPos, (engine::Vector3{0.5f, 0.25f, c.minZ}));
        EXPECT_EQ(maxPos, (engine::Vector3{0.5f, 0.25f, c.minZ + 5}));
        // The car starts at the near end; only a nitro above 0 sets it off.
        EXPECT_EQ(Obj("Car1")->transform()->localPosition(), minPos);
        EXPECT_EQ(cps()->carMoveState, c.levels.nitro > 0 ? State::goMin : State::idle);
        EXPECT_EQ(PlayerPrefs::GetInt("Car1lock"), 1);
    }
}

// A barrier blocks while the level of its own part is below the barrier's level, and it matters
// only if its stop point lies before the window's far end. The far end then becomes the stop
// point. When that point is also behind the near end, the near end drops to 2 units before it:
// stop point 3 turns 10..15 into 1..3, and 8 turns it into 6..8.
TEST_F(CarLevelTest, TheNearestBlockingBarrierCutsTheWindowAndTheFirstBarrierAloneForcesTheItemType) {
    struct Barrier {
        std::string type;
        int level;
        float stopZ;
    };
    struct Case {
        std::string what;
        std::vector<Barrier> barriers;  // in track order
        int digger, chain;
        float minZ, maxZ;
        // Only the first barrier in the list can raise these flags, and only when it cuts the
        // window. In the last case the digger barrier is passed and the chain barrier at 12 still
        // cuts the window, yet both flags stay false.
        bool onlyDigger, onlyChain;
    };
    // Levels nitro 1, wheel 2: window 10..15.
    const std::vector<Case> cases = {
        {"digger 2 inside the window, digger level 1", {{"digger", 2, 12}}, 1, 0, 10, 12, true, false},
        {"digger 2 reached", {{"digger", 2, 12}}, 2, 0, 10, 15, false, false},
        {"chain 1 inside the window, chain level 0", {{"chain", 1, 12}}, 0, 0, 10, 12, false, true},
        {"digger level does not pass a chain barrier", {{"chain", 1, 12}}, 2, 0, 10, 12, false, true},
        {"barrier beyond the window", {{"digger", 1, 30}}, 0, 0, 10, 15, false, false},
        {"unpassed barrier behind the window holds the car back", {{"digger", 1, 3}}, 0, 0, 1, 3, true, false},
        {"window ends exactly at the stop point", {{"digger", 1, 15}}, 0, 0, 10, 15, false, false},
        {"nearest of two blocking barriers wins", {{"digger", 1, 8}, {"chain", 1, 12}}, 0, 0, 6, 8, true, false},
        {"a passable first barrier clears the flags a later blocker set",
         {{"digger", 1, 8}, {"chain", 1, 12}}, 1, 0, 10, 12, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteAll();
        // The order is nitro, wheel, engine, roller, digger, chain. The first four add up to 3 in
        // every case, so the uncut window is 10..15 and any difference comes from the barriers.
        Store({1, 2, 0, 0, c.digger, c.chain});
        json scene = cartest::BaseScene();
        json names = json::array();
        for (std::size_t i = 0; i < c.barriers.size(); ++i) {
            const std::string name = "B" + std::to_string(i);
            cartest::AddBarrier(scene, name, c.barriers[i].type, c.barriers[i].level, c.barriers[i].stopZ);
            // The car finds its barriers through this list of names, and its order is the track
            // order that decides which barrier counts as first.
            names.push_back(name);
        }
        cartest::CarLevelFields(scene)["obstacles"] = names;
        Start(scene);
        EXPECT_FLOAT_EQ(MinZ(), c.minZ);
        EXPECT_FLOAT_EQ(MaxZ(), c.maxZ);
        EXPECT_EQ(controller()->onlySpawnDigger, c.onlyDigger);
        EXPECT_EQ(controller()->onlySpawnChain, c.onlyChain);
    }
}

TEST_F(CarLevelTest, RaisingTheDiggerPastTheBarrierReopensTheWindowAndAnEmptyBarrierListClearsTheFlags) {
    Store({1, 2, 0, 0, 0, 0});
    json scene = cartest::BaseScene();
    cartest::AddBarrier(scene, "B0", "digger", 1, 12);
    cartest::CarLevelFields(scene)["obstacles"] = {"B0"};
    Start(scene);
    ASSERT_FLOAT_EQ(MaxZ(), 12);
    ASSERT_TRUE(controller()->onlySpawnDigger);

    // The setter recomputes the window by itself. Digger level 1 meets the barrier's level 1, so
    // the far end returns from 12 to 15 and the forced type is dropped.
    car()->SetDiggerlevel(1);
    EXPECT_FLOAT_EQ(MaxZ(), 15);
    EXPECT_FALSE(controller()->onlySpawnDigger);

    // Once the last barrier is passed nothing may keep forcing a type.
    car()->SetDiggerlevel(0);
    ASSERT_TRUE(controller()->onlySpawnDigger);
    // The list is edited directly, without a setter, so SetMinMax has to be called by hand to
    // bring the window and the flags up to date.
    car()->obstacles.clear();
    car()->SetMinMax();
    EXPECT_FLOAT_EQ(MaxZ(), 15);
    EXPECT_FALSE(controller()->onlySpawnDigger);
    EXPECT_FALSE(controller()->onlySpawnChain);
    // No barrier ever set this flag here, so it is raised by hand. That shows that an empty list
    // actively clears it and does not just leave it as it was.
    controller()->onlySpawnChain = true;
    car()->SetMinMax();
    EXPECT_FALSE(controller()->onlySpawnChain);
}

// Digger and chain differ from the other four parts: they have no label, raise no popup and do not
// count towards the car level, so setting them leaves it at 1. Setting the wheel to 3 replaces its
// starting 1 and gives 3, while nitro 3 is added to wheel 1 and gives 4.
TEST_F(CarLevelTest, EachSetterShowsItsModelStoresTheLevelAndLabelsIt) {
    struct Case {
        std::string part;
        // A pointer to the member function lets one loop drive all six setters through the same
        // checks.
        void (CarLevelManager::*setter)(int);
        std::string key;
        std::string models;
        int modelCount;
        std::string label;  // empty: the part has none
        bool popup;
        int carLevel;  // from a fresh car (0, 1, 0, 0) after setting 3 (2 for digger, chain)
    };
    const std::vector<Case> cases = {
        {"nitro", &CarLevelManager::SetNitroLevel, "Car1nitrolevel", "N", 5, "NitroText", true, 4},
        {"wheel", &CarLevelManager::SetWheelLevel, "Car1wheelLevel", "W", 5, "WheelText", true, 3},
        {"engine", &CarLevelManager::SetEngineLevel, "Car1engineLevel", "E", 5, "EngineText", true, 4},
        {"roller", &CarLevelManager::SetRollerLevel, "Car1rollerLevel", "R", 5, "RollerText", true, 4},
        {"digger", &CarLevelManager::SetDiggerlevel, "Car1diggerLevel", "D", 3, "", false, 1},
        {"chain", &CarLevelManager::SetChainlevel, "Car1chainLevel", "C", 3, "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        PlayerPrefs::DeleteAll();
        Start(cartest::BaseScene());
        // Start-up has already raised the popup, so only the difference across the setter call is
        // meaningful.
        const int popupsBefore = Popups();
        // Both choices are valid indexes: 3 in a list of five models, 2 in a list of three.
        const int level = c.modelCount == 5 ? 3 : 2;
        (car()->*c.setter)(level);
        EXPECT_EQ(ShownOf(c.models, c.modelCount), std::vector<std::string>{c.models + std::to_string(level)});
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), level);
        if (!c.label.empty()) {
            EXPECT_EQ(Label(c.label), "lv." + std::to_string(level));
        }
        EXPECT_EQ(Popups() - popupsBefore, c.popup ? 1 : 0);
        EXPECT_EQ(car()->carLevel, c.carLevel);
        // The first position is at z 0 in this scene, so car level 4 puts the near end at 5 * 4 -
        // 5 = 15. This also shows that the setter moves the window at once.
        EXPECT_FLOAT_EQ(MinZ(), 5.0f * c.carLevel - 5);
    }
    // The roller also shows the rope once it is above 0.
    EXPECT_FALSE(Shown("Rope"));
    // The car left by the last case, the chain, still has roller level 0, which is why the rope is
    // hidden until this call.
    car()->SetRollerLevel(1);
    EXPECT_TRUE(Shown("Rope"));
}

TEST_F(CarLevelTest, TheStartUpSettersRunInOrderAndTheNitroModelBecomesTheMotionScriptsNitro) {
    Store({2, 3, 1, 1, 1, 2});
    Start(cartest::BaseScene());
    // Nitro, wheel, engine and roller each raise the popup once at start-up.
    EXPECT_EQ(Popups(), 4);
    EXPECT_EQ(ShownOf("N", 5), std::vector<std::string>{"N2"});
    EXPECT_EQ(ShownOf("W", 5), std::vector<std::string>{"W3"});
    EXPECT_EQ(ShownOf("E", 5), std::vector<std::string>{"E1"});
    EXPECT_EQ(ShownOf("R", 5), std::vector<std::string>{"R1"});
    EXPECT_EQ(ShownOf("D", 3), std::vector<std::string>{"D1"});
    EXPECT_EQ(ShownOf("C", 3), std::vector<std::string>{"C2"});
    // The motion script must follow the model now shown. If it kept an earlier one, it would drive
    // the flames of a hidden model.
    EXPECT_EQ(cps()->nitro.get(), Obj("N2")->GetComponent<NitroController>());
    car()->SetNitroLevel(0);
    EXPECT_FALSE(cps()->nitro);  // the level-0 model has no flames
}

TEST_F(CarLevelTest, NitroAtZeroShowsTheHintAndAboveZeroSetsTheCarOff) {
    Start(cartest::BaseScene());
    // No merge item in the scene: the first hint.
    EXPECT_TRUE(Shown("T1"));
    EXPECT_FALSE(Shown("T2"));
    EXPECT_EQ(cps()->carMoveState, State::idle);

    // The first hint is hidden by hand so that the next call can be seen not to bring it back. An
    // object with an Upgrader is what counts as a merge item, and its presence switches the choice
    // to the second hint.
    Obj("T1")->SetActive(false);
    engine::SceneManager::Instance().CreateObject("Item")->AddComponent<Upgrader>();
    // The level does not change, but setting 0 again repeats the choice of hint.
    car()->SetNitroLevel(0);
    EXPECT_FALSE(Shown("T1"));
    EXPECT_TRUE(Shown("T2"));

    car()->SetNitroLevel(1);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    EXPECT_TRUE(Shown("Dust"));
    EXPECT_FALSE(Shown("T2"));
}

// An empty list means that the car lacks the part. The setter must leave before it touches the
// level, the stored key, the popup or the rope; otherwise the car level would count a part that
// cannot be seen.
TEST_F(CarLevelTest, EmptyRollerAndDiggerListsMakeTheirSettersDoNothing) {
    json scene = cartest::BaseScene();
    cartest::CarLevelFields(scene)["rollers"] = json::array();
    cartest::CarLevelFields(scene)["diggers2"] = json::array();
    cartest::CarLevelFields(scene)["engineVisualize"] = false;
    Start(scene);
    const int popups = Popups();
    car()->SetRollerLevel(2);
    car()->SetDiggerlevel(2);
    EXPECT_EQ(car()->rollerLevel, 0);
    EXPECT_EQ(car()->diggerLevel, 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("Car1rollerLevel"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Car1diggerLevel"));
    EXPECT_EQ(Popups(), popups);
    EXPECT_FALSE(Shown("Rope"));
    // Without engine switching the engine level still counts, but no model changes.
    car()->SetEngineLevel(2);
    EXPECT_EQ(ShownOf("E", 5), std::vector<std::string>{"E0"});
    // Wheel 1 plus engine 2 gives 3, although the model on show is still E0.
    EXPECT_EQ(car()->carLevel, 3);
}

// An index outside the list hides all its models and logs one error naming the list, even when the
// setter is called twice. The level is still stored, so a bad level affects the display and not
// the progress. The cases cover one past the end, far past the end, a negative index and INT_MAX.
TEST_F(CarLevelTest, ALevelOutsideAModelListShowsNothingAndIsReportedOncePerList) {
    struct Case {
        std::string list;
        void (CarLevelManager::*setter)(int);
        int level;
        std::string models;
        int modelCount;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"nitros", &CarLevelManager::SetNitroLevel, 5, "N", 5, "Car1nitrolevel"},
        {"rollers", &CarLevelManager::SetRollerLevel, 7, "R", 5, "Car1rollerLevel"},
        {"engineVisuals", &CarLevelManager::SetEngineLevel, -1, "E", 5, "Car1engineLevel"},
        {"diggers2", &CarLevelManager::SetDiggerlevel, 3, "D", 3, "Car1diggerLevel"},
        {"nitros", &CarLevelManager::SetNitroLevel, INT_MAX, "N", 5, "Car1nitrolevel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + " " + std::to_string(c.level));
        PlayerPrefs::DeleteAll();
        Start(cartest::BaseScene());
        // Cleared after Start, so the counts below cover only the setter calls.
        console_.Clear();
        (car()->*c.setter)(c.level);
        (car()->*c.setter)(c.level);
        EXPECT_EQ(ShownOf(c.models, c.modelCount), std::vector<std::string>{});
        EXPECT_EQ(console_.Count(engine::LogType::Error, "'" + c.list + "'"), 1u);
        EXPECT_EQ(console_.Count(engine::LogType::Error), 1u);
        // The level itself still counts and is kept.
        EXPECT_EQ(PlayerPrefs::GetInt(c.key), c.level);
        // A valid level afterwards shows its model again.
        (car()->*c.setter)(1);
        EXPECT_EQ(ShownOf(c.models, c.modelCount), std::vector<std::string>{c.models + "1"});
    }
    // A stored level far out of range neither overflows the window nor reads outside a list.
    PlayerPrefs::DeleteAll();
    // Four times INT_MAX does not fit in an int, so the sum has to stop at INT_MAX. The near end
    // is then about 5 * 2147483647, or 1.07e10. A wrapped sum would give a different car level and
    // could send the window backwards.
    Store({INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0});
    Start(cartest::BaseScene());
    EXPECT_EQ(car()->carLevel, INT_MAX);
    EXPECT_GT(MinZ(), 1e9f);
}

// Both barriers are marked as passed beforehand, so the "false" read at the end must come from the
// finish. Digger 1 and chain 2 also meet the two barriers' levels, so neither one cuts the window.
TEST_F(CarLevelTest, TheFinishResetsFourLevelsKeepsDiggerAndChainAndReopensEveryBarrier) {
    Store({2, 3, 1, 1, 1, 2});
    json scene = cartest::BaseScene();
    cartest::AddGameManager(scene);
    cartest::AddBarrier(scene, "B0", "digger", 1, 8);
    cartest::AddBarrier(scene, "B1", "chain", 1, 12);
    PlayerPrefs::SetString("id_B0passed", "true");
    PlayerPrefs::SetString("id_B1passed", "true");
    Start(scene);
    EXPECT_EQ(car()->obstacleIds, (std::vector<std::string>{"id_B0", "id_B1"}));

    // Puts the car straight into the finish trigger, which spans z 39..41. The frames that follow
    // give the trigger time to notice it.
    Obj("Car1")->transform()->SetLocalPosition({0, 0, 40});
    Frames(3);

    // The fallback -1 separates a level really stored as 0 from a key that is missing.
    EXPECT_EQ(PlayerPrefs::GetInt("Car1nitrolevel", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1wheelLevel", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1engineLevel", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1rollerLevel", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1diggerLevel", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1chainLevel", -1), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1lock", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "false");
    EXPECT_EQ(PlayerPrefs::GetString("id_B1passed"), "false");
    EXPECT_EQ(Obj("Platform")->transform()->localPosition(), (engine::Vector3{500, 0, 0}));
    EXPECT_FALSE(Shown("Canvas"));
    EXPECT_TRUE(Shown("SuccessMenu"));
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber"), 2);
    // The car's levels in play are not touched; only the stored ones for the next level.
    EXPECT_EQ(car()->nitroLevel, 2);
}

// Without the GameManager object the finish must not reset the levels, move the platform or hide
// the canvas, since nothing would then start the next level. The reset of the barriers does not
// depend on it.
TEST_F(CarLevelTest, WithoutALevelFlowManagerTheFinishOnlyReopensTheBarriers) {
    Store({2, 3, 1, 1, 1, 2});
    json scene = cartest::BaseScene();
    cartest::AddBarrier(scene, "B0", "digger", 1, 8);
    PlayerPrefs::SetString("id_B0passed", "true");
    Start(scene);
    Obj("Car1")->transform()->SetLocalPosition({0, 0, 40});
    Frames(3);
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "false");
    EXPECT_EQ(PlayerPrefs::GetInt("Car1nitrolevel"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1wheelLevel"), 3);
    EXPECT_EQ(Obj("Platform")->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_TRUE(Shown("Canvas"));
}

TEST_F(CarLevelTest, ACarThatDriftsOutOfTheFinishAndIsTappedBackInCompletesTheLevelOnce) {
    // Window 35..40: the far end reaches into the finish trigger (z 39..41), the near end
    // lies outside it.
    Store({4, 4, 0, 0, 0, 0});
    json scene = cartest::BaseScene();
    cartest::AddGameManager(scene);
    // Level 0 is already met by digger 0, so this barrier never cuts the window. It is here only
    // to supply a passed key that the finish resets.
    cartest::AddBarrier(scene, "B0", "digger", 0, 60);
    Start(scene);
    ASSERT_FLOAT_EQ(MinZ(), 35);

    TapOpenTrack();
    RunFor(1.0);
    ASSERT_GT(CarZ(), 38.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber"), 2);
    // Long enough for the car to fall back to the near end at 35 and leave the trigger, so that
    // the next tap makes a real second entry.
    RunFor(3.0);
    ASSERT_FLOAT_EQ(CarZ(), 35);  // out of the trigger again

    // The first finish wrote "false" and 0 to these two keys. Planting other values makes a
    // repeated finish visible, because it would overwrite them.
    PlayerPrefs::SetString("id_B0passed", "true");
    PlayerPrefs::SetInt("Car1nitrolevel", 3);
    TapOpenTrack();
    RunFor(1.0);
    ASSERT_GT(CarZ(), 38.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber"), 2);
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "true");
    EXPECT_EQ(PlayerPrefs::GetInt("Car1nitrolevel"), 3);
}

TEST_F(CarLevelTest, EnteringAQuestionMarkStopsTheCarAndClosingItSendsItBack) {
    // Window 5..10, the pickup at 8.5: more than 3 units ahead of the car's start, or it
    // would hide itself as one already passed.
    PlayerPrefs::SetInt("Car1nitrolevel", 1);
    // Only nitro is stored. The wheel falls back to 1, so the car level is 2 and the window is
    // 5..10.
    json scene = cartest::BaseScene();
    scene["objects"].push_back({{"name", "Offer"}, {"active", false}});
    scene["objects"].push_back({{"name", "Q"},
                                {"tag", "Question"},
                                {"parent", "Track"},
                                {"pos", {0, 0, 8.5}},
                                {"collider", {{"box", {0, 0.5, 0, 2, 1, 1}}, {"trigger", true}}},
                                {"components", {{{"type", "Question"}, {"canvas", "Offer"}}}}});
    Start(scene);
    TapOpenTrack();
    RunFor(0.5);
    EXPECT_EQ(cps()->carMoveState, State::stop);
    EXPECT_TRUE(Shown("Offer"));
    EXPECT_FALSE(Obj("Q")->GetComponent<engine::Collider>()->enabled());
    const float stoppedAt = CarZ();
    RunFor(2.0);
    EXPECT_FLOAT_EQ(CarZ(), stoppedAt);
    // A tap does not move a stopped car.
    TapOpenTrack();
    EXPECT_EQ(cps()->carMoveState, State::stop);

    // Hiding the pickup itself, not the offer canvas, is what releases the car. It goes back to
    // the near end and does not resume its run forward.
    Obj("Q")->SetActive(false);
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    RunFor(2.0);
    EXPECT_FLOAT_EQ(CarZ(), 5);  // the near end of the window 5..10
}

// The lists are indexed by level, so levels 0 to 4 need five models and digger levels 0 to 2 need
// three. Two shorter lists are accepted: an empty roller list, which turns its setter off, and a
// short engine list when engine models are not switched. A refused scene must name the field at
// fault.
TEST_F(CarLevelTest, TheSceneIsRefusedWhenAModelListMissesAReachableLevel) {
    struct Case {
        std::string what;
        std::function<void(json&)> edit;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"four nitro models", [](json& s) { cartest::CarLevelFields(s)["nitros"] = {"N0", "N1", "N2", "N3"}; },
         "field 'nitros': needs 5 models"},
        {"two diggers", [](json& s) { cartest::CarLevelFields(s)["diggers2"] = {"D0", "D1"}; },
         "field 'diggers2': needs 3 models"},
        {"four rollers", [](json& s) { cartest::CarLevelFields(s)["rollers"] = {"R0", "R1", "R2", "R3"}; },
         "field 'rollers': needs 5 models"},
        {"no rollers", [](json& s) { cartest::CarLevelFields(s)["rollers"] = json::array(); }, ""},
        {"short engine list while engines are switched",
         [](json& s) { cartest::CarLevelFields(s)["engineVisuals"] = {"E0"}; }, "field 'engineVisuals'"},
        {"short engine list while engines are not switched",
         [](json& s) {
             cartest::CarLevelFields(s)["engineVisuals"] = {"E0"};
             cartest::CarLevelFields(s)["engineVisualize"] = false;
         },
         ""},
        {"no run window end", [](json& s) { cartest::CarLevelFields(s).erase("maxPos"); }, "field 'maxPos'"},
        {"no motion target", [](json& s) { cartest::PositionerFields(s).erase("minTarget"); }, "field 'minTarget'"},
        {"barrier without a stop point",
         [](json& s) {
             cartest::AddBarrier(s, "B0", "digger", 1, 8);
             // This relies on AddBarrier having just appended its object, with the barrier
             // component first in that object's list.
             s["objects"].back()["components"][0].erase("obstaclePos");
         },
         "object 'B0', component 'ObstacleController', field 'obstaclePos'"},
        {"barrier of an unknown type",
         [](json& s) {
             cartest::AddBarrier(s, "B0", "rope", 1, 8);
         },
         "field 'obstacleType'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console_.Clear();
        // Each case edits a fresh copy, so one broken field cannot cause the error expected of the
        // next case.
        json scene = cartest::BaseScene();
        c.edit(scene);
        const bool loaded = Load(scene);
        EXPECT_EQ(loaded, c.error.empty());
        if (!c.error.empty()) {
            // The expected text is only part of the message. Exactly one match shows that the
            // fault is reported and not repeated.
            EXPECT_EQ(console_.Count(engine::LogType::Error, c.error), 1u)
                << ::testing::PrintToString(console_.Texts(engine::LogType::Error));
        }
    }
}
