// Barriers, walls of parts, bombs, fires, dust and question-mark pickups on a small
// track built from the car scene of CarSceneFixture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CarSceneFixture.h"
#include "Scripts/BallWall.h"
#include "Scripts/Bomb.h"
#include "Scripts/Bomber.h"
#include "Scripts/DockScript.h"
#include "Scripts/DustDestroy.h"
#include "Scripts/Firee.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Question.h"
#include "Scripts/Upgrader.h"
#include "engine/Collider.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/PlayerPrefs.h"
#include "engine/Rigidbody.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using engine::PlayerPrefs;
using engine::Vector3;
using nlohmann::json;
using State = CarPositionerScript::CarMoveState;

namespace {

// Searches depth first, testing an object before its children, so with duplicate names the first
// in document order wins. An object without a name reads as "". The result points into the scene
// itself, so a caller can edit the definition in place, and null means no match at any depth.
json* FindIn(json& list, const std::string& name) {
    for (auto& o : list) {
        if (o.value("name", "") == name) return &o;
        if (o.contains("children")) {
            if (json* found = FindIn(o["children"], name)) return found;
        }
    }
    return nullptr;
}

// Throws instead of returning null, so a misspelt name stops the test at the lookup. The reference
// points into a json array. Adding objects to that array can move its elements, so finish using
// the reference before the next push_back.
json& Def(json& scene, const std::string& name) {
    json* found = FindIn(scene["objects"], name);
    if (found == nullptr) throw std::logic_error("no object " + name);
    return *found;
}

// A barrier in the car's list, after those already there.
void Barrier(json& scene, const std::string& name, const std::string& type, int level, float stopZ) {
    // The definition and the entry in the car's list are two separate steps. The order of calls
    // matters, because the list keeps the barriers in the order they were added.
    cartest::AddBarrier(scene, name, type, level, stopZ);
    cartest::CarLevelFields(scene)["obstacles"].push_back(name);
}

// The car's digger models of level 1 and 2 reach 1 unit ahead of its front.
void GiveCarADigger(json& scene) {
    // D0, the model of level 0, gets no digger box, so a car without a digger has nothing to touch
    // a wall with. The box is centred 1.5 ahead with depth 1, so it covers 1 to 2 units in front
    // of the model's origin.
    for (const char* name : {"D1", "D2"}) {
        json& d = Def(scene, name);
        d["tag"] = "digger";
        d["collider"] = {{"box", {0, 0.5, 1.5, 1, 1, 1}}};
        d["components"] = {{{"type", "DiggerCollide"}}};
    }
}

// The defaults suit a barrier B0 whose stop point is at 8. Tests override fields with designated
// initializers, which must keep the declaration order: z, parts, level, minParts. A minParts of 0
// does not mean "no minimum"; after start the wall reports 50 instead.
struct WallSpec {
    std::string barrier = "B0";  // the wall hangs under it and passes it
    float z = 11;                // world z of the wall
    int parts = 4;               // in a row across the track
    int level = 2;               // the bomb level needed
    int minParts = 0;
};

// A wall "Wall" of parts "P0".."Pn" under the barrier, with a trigger box of its own.
void AddWall(json& scene, const WallSpec& w) {
    // The barrier must already be in the scene. Its z is copied out as a number because the wall
    // is placed relative to it: with the barrier at 10 and the wall at 11, the local z is 1. A
    // wall nearer than its barrier gets a negative offset.
    const float barrierZ = Def(scene, w.barrier)["pos"][2].get<float>();
    json parts = json::array();
    json names = json::array();
    for (int i = 0; i < w.parts; ++i) {
        const std::string name = "P" + std::to_string(i);
        names.push_back(name);
        // Centres the row on the track with one unit between parts. Four parts sit at x = -1.5,
        // -0.5, 0.5 and 1.5, and their 0.9 wide boxes leave a gap of 0.1 so that neighbours do not
        // touch.
        const float x = -0.5f * static_cast<float>(w.parts - 1) + static_cast<float>(i);
        // Each part starts with its body fully frozen, which is how the tests tell a standing part
        // from a released one. The names P0, P1 and so on and the link to "Wall" are fixed, so a
        // scene can hold one such wall.
        parts.push_back({{"name", name},
                         {"tag", "stonePart"},
                         {"pos", {x, 0.5, 0}},
                         {"collider", {{"box", {0, 0, 0, 0.9, 0.9, 0.9}}, {"rigidbody", {{"constraints", "FreezeAll"}}}}},
                         {"components", {{{"type", "StonePart"}, {"stone", "Wall"}}}}});
    }
    // The mesh starts disabled on purpose: when a test finds it enabled after start, the wall
    // itself must have switched it on. The trigger box is as wide as the row and one unit deep, so
    // a wall at z 11 is touched from 10.5 on.
    json wall = {{"name", "Wall"},
                 {"tag", "Stone"},
                 {"parent", w.barrier},
                 {"pos", {0, 0, w.z - barrierZ}},
                 {"collider", {{"box", {0, 0.5, 0, static_cast<float>(w.parts), 1, 1}}, {"trigger", true}}},
                 {"components",
                  {{{"type", "MeshRenderer"}, {"size", {static_cast<float>(w.parts), 1, 1}}, {"enabled", false}},
                   {{"type", "BallWall"},
                    {"childs", names},
                    {"level", w.level},
                    {"minpartCOunt", w.minParts},
                    {"obsController", w.barrier}}}},
                 {"children", parts}};
    // The wall is added at the top level and tied to its barrier by the "parent" field. This push
    // can move the other objects, so references taken with Def before it must not be used
    // afterwards.
    scene["objects"].push_back(wall);
}

// Adds short lookups by object name to the car scene. They search again on each call, so they stay
// usable after a scene is reloaded, while pointers kept from the old scene do not.
class ObstacleTest : public cartest::CarSceneTest {
public:
    // Stored part levels: nitro, wheel, digger, chain (engine and roller stay 0).
    static void Store(int nitro, int wheel, int digger = 0, int chain = 0) {
        // Call this before the scene starts, since the tests expect the car to come up with these
        // levels, and after any DeleteAll, which would wipe them.
        PlayerPrefs::SetInt("Car1nitrolevel", nitro);
        PlayerPrefs::SetInt("Car1wheelLevel", wheel);
        PlayerPrefs::SetInt("Car1diggerLevel", digger);
        PlayerPrefs::SetInt("Car1chainLevel", chain);
    }
    template <typename T>
    T* Get(const std::string& object) const {
        // Gives null both for a missing object and for a missing component. Hidden objects are
        // found too, which the wall tests need because the parts are hidden while the wall stands
        // whole.
        engine::GameObject* go = Obj(object);
        return go != nullptr ? go->GetComponent<T>() : nullptr;
    }
    BallWall* wall() const { return Get<BallWall>("Wall"); }
    engine::Rigidbody* Body(const std::string& part) const { return Get<engine::Rigidbody>(part); }
    bool Frozen(const std::string& part) const {
        // The part must exist and have a body, as there is no null check here. Any constraint
        // other than a full freeze counts as released.
        return Body(part)->constraints() == engine::RigidbodyConstraints::FreezeAll;
    }
    // Looks at P0 up to P(count - 1) by name and not through the wall's own list, so parts that
    // the wall has already dropped from its list are still counted if they remain frozen.
    int FrozenParts(int count) const {
        int n = 0;
        for (int i = 0; i < count; ++i) n += Frozen("P" + std::to_string(i)) ? 1 : 0;
        return n;
    }
    std::vector<std::string> Obstacles() const {
        std::vector<std::string> out;
        // An empty reference is listed as "(none)" and not left out, so a dead entry in the car's
        // list makes a comparison fail.
        for (const auto& b : car()->obstacles) out.push_back(b ? b->name() : "(none)");
        return out;
    }
    // Errors that name an object of these tests.
    std::size_t Errors(const std::string& about) const { return console_.Count(engine::LogType::Error, about); }
};

// ---- barriers ----

TEST_F(ObstacleTest, APassedBarrierIsHiddenOnReloadAndTheWindowIgnoresIt) {
    // The stored text must be exactly "true" to count as passed. "TRUE", "false" and a missing key
    // all leave the barrier standing.
    struct Case {
        std::string stored;  // under "id_B0passed"; empty: nothing stored
        bool barrierShown;
        float maxZ;
    };
    // Window 5..10 at levels (1, 1); the digger barrier of level 1 stops the car at 8.
    const std::vector<Case> cases = {{"", true, 8}, {"false", true, 8}, {"true", false, 10}, {"TRUE", true, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stored '" + c.stored + "'");
        // The preferences outlive a scene, so each case starts from an empty store; otherwise the
        // flag of the case before would leak in.
        PlayerPrefs::DeleteAll();
        Store(1, 1);
        if (!c.stored.empty()) PlayerPrefs::SetString("id_B0passed", c.stored);
        json scene = cartest::BaseScene();
        Barrier(scene, "B0", "digger", 1, 8);
        AddWall(scene, {});
        Start(scene);
        EXPECT_EQ(Shown("B0"), c.barrierShown);
        EXPECT_EQ(Shown("Wall"), c.barrierShown);  // a passed barrier's wall goes with it
        EXPECT_EQ(Obstacles(), c.barrierShown ? std::vector<std::string>{"B0"} : std::vector<std::string>{});
        // The id stays registered although a passed barrier has left the obstacle list. The two
        // lists can therefore differ in length and must not be matched by index.
        EXPECT_EQ(car()->obstacleIds, std::vector<std::string>{"id_B0"});  // registered either way
        // The far end is the smaller of the window's own 10 and the barrier's stop point, so it is
        // 8 with the barrier and 10 without.
        EXPECT_FLOAT_EQ(MaxZ(), c.maxZ);
        EXPECT_EQ(controller()->onlySpawnDigger, c.barrierShown);
    }
}

TEST_F(ObstacleTest, PassingABarrierStoresItReopensTheWindowAndKeepsItsStopPointInPlace) {
    Store(1, 1);
    json scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 8);
    Barrier(scene, "B1", "chain", 1, 9);
    // The second barrier's stop point sits under the barrier itself.
    json& stop = Def(scene, "B1Stop");
    // A local z of -2 under the barrier puts the stop point at 9 in the world, the same place as
    // before. The move to the new parent must keep that world position, so its local z under the
    // track reads 9 and not -2.
    stop["parent"] = "B1";
    stop["pos"] = {0, 0, -2};
    Start(scene);
    ASSERT_FLOAT_EQ(MaxZ(), 8);
    EXPECT_EQ(Obj("B1Stop")->transform()->parent(), Obj("Track")->transform());
    EXPECT_FLOAT_EQ(Obj("B1Stop")->transform()->localPosition().z, 9);

    // Destroy here marks the barrier as passed: it stores the flag, hides the object, takes it off
    // the car's list and recomputes the window. The object itself remains, so the same component
    // can be fetched and called again below.
    Get<ObstacleController>("B0")->Destroy();
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "true");
    EXPECT_FALSE(Shown("B0"));
    EXPECT_EQ(Obstacles(), std::vector<std::string>{"B1"});
    EXPECT_FLOAT_EQ(MaxZ(), 9);  // now the chain barrier cuts it
    EXPECT_TRUE(controller()->onlySpawnChain);
    EXPECT_FALSE(controller()->onlySpawnDigger);

    // Once more changes nothing.
    Get<ObstacleController>("B0")->Destroy();
    EXPECT_EQ(Obstacles(), std::vector<std::string>{"B1"});
    EXPECT_FLOAT_EQ(MaxZ(), 9);

    Get<ObstacleController>("B1")->Destroy();
    // The stop point stays visible because it was moved under the track at start. Had it remained
    // a child of the barrier, it would have vanished with it.
    EXPECT_TRUE(Shown("B1Stop"));
    EXPECT_TRUE(Obstacles().empty());
    // With no barrier left the window is back at its own limit of 10, and the spawn restriction
    // goes with the last barrier.
    EXPECT_FLOAT_EQ(MaxZ(), 10);
    EXPECT_FALSE(controller()->onlySpawnChain);
}

TEST_F(ObstacleTest, TheFinishBringsEveryPassedBarrierBackForTheNextVisit) {
    Store(1, 1);
    json scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 8);
    Start(scene);
    Get<ObstacleController>("B0")->Destroy();
    // The preferences are kept across this load, so the barrier comes up already passed. That
    // makes the finish restore a barrier that was hidden from the start of the visit, the harder
    // case.
    Load(scene);  // the map and back
    Frames(1);
    ASSERT_FALSE(Shown("B0"));
    ASSERT_FLOAT_EQ(MaxZ(), 10);

    Obj("Car1")->transform()->SetLocalPosition({0, 0, 40});  // into the finish
    Frames(3);
    // The finish writes "false" at once, but the barrier does not return in the running scene
    // here; the test looks for it after the next load.
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "false");
    Load(scene);
    Frames(1);
    EXPECT_TRUE(Shown("B0"));
    EXPECT_EQ(Obstacles(), std::vector<std::string>{"B0"});
    EXPECT_FLOAT_EQ(MaxZ(), 8);
}

TEST_F(ObstacleTest, ABarrierWithoutAnIdIsRefusedAndTwoSharingOneAreReported) {
    json scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 8);
    // Relies on the barrier's controller being the first component in its definition. The empty id
    // must make the whole load fail, with an error that names object, component and field.
    Def(scene, "B0")["components"][0]["id"] = "";
    EXPECT_FALSE(Load(scene));
    EXPECT_EQ(console_.Count(engine::LogType::Error, "object 'B0', component 'ObstacleController', field 'id'"), 1u);

    // Without clearing, messages from the failed load would still be in the console when the
    // second half counts its own.
    console_.Clear();
    scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 8);
    Barrier(scene, "B1", "chain", 1, 9);
    // A shared id is reported but does not stop the scene from starting. The stored key is built
    // from the id, so both barriers would share one passed flag.
    Def(scene, "B1")["components"][0]["id"] = "id_B0";
    Start(scene);
    EXPECT_EQ(console_.Count(engine::LogType::Error, "the barrier id 'id_B0' is used by another barrier too"), 1u);
}

// ---- reset trigger ----

json ResetScene(bool withBarrier) {
    json scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 12);  // beyond the window: it cuts nothing
    // The trigger stands at 8 with a depth of 0.5, so it spans 7.75 to 8.25, inside the 5 to 10
    // the car can drive. With "obs" null it has no barrier to pass.
    scene["objects"].push_back(
        {{"name", "Reset"},
         {"parent", "Track"},
         {"pos", {0, 0, 8}},
         {"collider", {{"box", {0, 0.5, 0, 4, 1, 0.5}}, {"trigger", true}}},
         {"components", {{{"type", "DiggerChainReseter"}, {"obs", withBarrier ? json("B0") : json(nullptr)}}}}});
    struct Item {
        const char* name;
        const char* type;
        bool active;
    };
    // The order fixes the docks: digger in Dock1, chain in Dock2, nitro in Dock3 and the hidden
    // chain in Dock4. The last two are controls, one of the wrong type and one inactive, and both
    // must survive the reset.
    const Item items[] = {{"ItemD", "digger", true}, {"ItemC", "chain", true}, {"ItemN", "nitro", true},
                          {"ItemHidden", "chain", false}};
    int n = 0;
    for (const Item& item : items) {
        // Counts up before use, so the docks start at 1 and stand at x = 2, 4, 6 and 8.
        const std::string dock = "Dock" + std::to_string(++n);
        scene["objects"].push_back({{"name", dock},
                                    {"pos", {static_cast<float>(n) * 2, 4, -4}},
                                    {"components",
                                     {{{"type", "DockScript"},
                                       {"isEmpty", false},
                                       {"dockNumber", dock + "level"},
                                       {"dockNumber2", dock + "type"}}}}});
        // Each item is the sole child of its dock, which lets a test reach it as child 0 even when
        // the item is inactive.
        scene["objects"].push_back({{"name", item.name},
                                    {"parent", dock},
                                    {"active", item.active},
                                    {"components", {{{"type", "Upgrader"}, {"upgraderType", item.type}, {"level", 1}}}}});
    }
    return scene;
}

TEST_F(ObstacleTest, CrossingAResetTriggerUsesUpDiggerAndChainPassesItsBarrierAndFreesTheirDocks) {
    Store(1, 1, 2, 2);
    Start(ResetScene(true));
    // The scene data sets no target dock on the items, so the links are made by hand once
    // everything exists. The hidden item gets one as well, so its dock staying occupied shows that
    // it was skipped, not that it had no link.
    for (int i = 1; i <= 4; ++i) {
        const std::string dock = "Dock" + std::to_string(i);
        Obj(dock)->transform()->GetChild(0)->gameObject()->GetComponent<Upgrader>()->targetDock =
            Get<DockScript>(dock);
    }
    ASSERT_EQ(car()->diggerLevel, 2);
    TapOpenTrack();
    RunFor(1.0);
    // A guard: if the car had not driven this far, the checks below would fail for want of a
    // crossing and not because of the trigger.
    ASSERT_GT(CarZ(), 7.0f);

    EXPECT_EQ(car()->diggerLevel, 0);
    EXPECT_EQ(car()->chainLevel, 0);
    // The default of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(PlayerPrefs::GetInt("Car1diggerLevel", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Car1chainLevel", -1), 0);
    EXPECT_TRUE(Shown("D0"));
    EXPECT_FALSE(Shown("D2"));
    EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "true");
    EXPECT_FALSE(Shown("B0"));
    EXPECT_TRUE(Obstacles().empty());
    // The disabled collider is what keeps the trigger from firing a second time, which the end of
    // this test confirms by driving through again.
    EXPECT_FALSE(Get<engine::Collider>("Reset")->enabled());
    // The active digger and chain are gone and their docks free; the rest stay.
    EXPECT_EQ(Obj("ItemD"), nullptr);
    EXPECT_EQ(Obj("ItemC"), nullptr);
    EXPECT_TRUE(Shown("ItemN"));
    EXPECT_NE(Obj("ItemHidden"), nullptr);
    EXPECT_TRUE(Get<DockScript>("Dock1")->isEmpty);
    EXPECT_TRUE(Get<DockScript>("Dock2")->isEmpty);
    EXPECT_FALSE(Get<DockScript>("Dock3")->isEmpty);
    EXPECT_FALSE(Get<DockScript>("Dock4")->isEmpty);

    // It fired once: driving back through it takes nothing more.
    car()->SetDiggerlevel(1);
    RunFor(3.0);  // back to the near end
    TapOpenTrack();
    RunFor(1.0);
    EXPECT_EQ(car()->diggerLevel, 1);
}

// Without a barrier the trigger must leave everything alone, including the car's levels, the items
// and its own collider. The collider staying on shows that the crossing was not used up.
TEST_F(ObstacleTest, AResetTriggerWithoutABarrierDoesNothing) {
    Store(1, 1, 2, 2);
    Start(ResetScene(false));
    TapOpenTrack();
    RunFor(1.0);
    ASSERT_GT(CarZ(), 7.0f);
    EXPECT_EQ(car()->diggerLevel, 2);
    EXPECT_EQ(car()->chainLevel, 2);
    EXPECT_TRUE(Get<engine::Collider>("Reset")->enabled());
    EXPECT_TRUE(Shown("ItemD"));
    EXPECT_TRUE(Shown("B0"));
}

// ---- walls of parts ----

TEST_F(ObstacleTest, TheDiggerBreaksTheWallAndPassesItsBarrierAndAShortDiggerNeverReachesIt) {
    struct Case {
        int digger;
        bool broken;
    };
    // At level 0 the barrier holds the car at 8 and no digger box exists, so nothing reaches the
    // wall's trigger at 10.5. At level 1 the car has a digger that reaches ahead of it.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE("digger level " + std::to_string(c.digger));
        PlayerPrefs::DeleteAll();
        Store(1, 1, c.digger);
        json scene = cartest::BaseScene();
        GiveCarADigger(scene);
        Barrier(scene, "B0", "digger", 1, 8);  // the barrier at 10, its wall at 11
        AddWall(scene, {});
        Start(scene);
        // The wall stands whole: its parts are hidden, it left its barrier.
        EXPECT_EQ(Obj("Wall")->transform()->parent(), nullptr);
        EXPECT_TRUE(Get<engine::MeshRenderer>("Wall")->enabled());
        // A whole wall is drawn by its single mesh while the parts stay hidden. The first touch
        // swaps the two, which is why the mesh is expected to be off once the wall is broken.
        EXPECT_FALSE(Shown("P0"));
        // The scene gave a minimum of 0, and the wall has replaced it with its default of 50.
        EXPECT_EQ(wall()->minpartCOunt, 50);

        TapOpenTrack();
        RunFor(0.9);
        EXPECT_EQ(wall()->firstTouch, c.broken);
        EXPECT_EQ(Get<engine::MeshRenderer>("Wall")->enabled(), !c.broken);
        // The default stands in for the unbroken case, where no flag was ever written.
        EXPECT_EQ(PlayerPrefs::GetString("id_B0passed", "false"), c.broken ? "true" : "false");
        EXPECT_EQ(Shown("B0"), !c.broken);
        if (!c.broken) continue;
        // Four parts are fewer than 50: the first one knocked out brings all of them down.
        EXPECT_TRUE(wall()->detached);
        // Counting all four proves that the parts the digger did not touch were released too.
        EXPECT_EQ(FrozenParts(4), 0);
        EXPECT_FALSE(Get<engine::Collider>("Wall")->enabled());
        EXPECT_TRUE(Shown("Wall"));  // off the hidden barrier
        EXPECT_LT(Obj("P3")->transform()->position().y, 0.4f);  // falling
        // Parts are hidden two seconds after they come loose. The run is 2.5 s long by now, which
        // leaves room for the time the car needed to reach the wall.
        RunFor(1.6);
        for (const char* p : {"P0", "P1", "P2", "P3"}) EXPECT_FALSE(Shown(p)) << p;
    }
}

TEST_F(ObstacleTest, PartsFallOneByOneUntilFewerThanTheMinimumAreLeft) {
    struct Case {
        int parts;
        int minParts;
        // The number of parts still frozen after the first hit, the second and so on. The length
        // of the list is also the number of hits, and its last entry is the one where the wall
        // lets go.
        std::vector<int> frozenAfterEachHit;
    };
    // A hit takes one part off the list and then compares what is left with the minimum. With 5
    // parts and a minimum of 3, two hits leave 4 and 3, both allowed; the third leaves 2, so the
    // remaining two are released as well and none stays frozen.
    const std::vector<Case> cases = {
        {50, 0, {0}},           // 49 left, under 50
        {51, 0, {50, 0}},       // 50 left is not under 50
        {5, 3, {4, 3, 0}},      // 4, 3, then 2 left
        {3, 1, {2, 1, 0}},      // down to the last part, then none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, minimum " + std::to_string(c.minParts));
        PlayerPrefs::DeleteAll();
        json scene = cartest::BaseScene();
        Barrier(scene, "B0", "digger", 1, 20);
        // At 23 the wall is well beyond the three units within which a wall hides itself at start,
        // so that check cannot interfere with the hits.
        AddWall(scene, {.z = 23, .parts = c.parts, .minParts = c.minParts});
        Start(scene);
        Frames(1);
        for (std::size_t hit = 0; hit < c.frozenAfterEachHit.size(); ++hit) {
            // Calls the wall directly, without a digger, so the exact order of hits is known: P0
            // first, then P1 and so on.
            wall()->Detach(Obj("P" + std::to_string(hit)));
            EXPECT_EQ(FrozenParts(c.parts), c.frozenAfterEachHit[hit]) << "hit " << hit;
            EXPECT_FALSE(Frozen("P" + std::to_string(hit)));
            EXPECT_EQ(PlayerPrefs::GetString("id_B0passed"), "true");  // from the first hit on
            // The flag must turn true on the last listed hit and not before, so a wall that lets
            // go one hit early or late fails here.
            EXPECT_EQ(wall()->detached, hit + 1 == c.frozenAfterEachHit.size());
        }
        // A wall that let go ignores further hits.
        const std::size_t left = wall()->childs.size();
        // Once detached, the wall must leave its list untouched, whichever part is reported.
        wall()->Detach(Obj("P" + std::to_string(c.parts - 1)));
        EXPECT_EQ(wall()->childs.size(), left);
    }
}

TEST_F(ObstacleTest, AKnockedOutPartFallsAndIsHiddenTwoSecondsLater) {
    json scene = cartest::BaseScene();
    Barrier(scene, "B0", "digger", 1, 20);
    // With 60 parts one loss leaves 59, still at or above the default minimum of 50, so the wall
    // holds and a single falling part can be watched.
    AddWall(scene, {.z = 23, .parts = 60});
    Start(scene);
    wall()->OnTriggerEnter(Get<engine::Collider>("Car1"));  // the car is no digger
    EXPECT_FALSE(wall()->firstTouch);
    // No digger has touched the wall, so its parts are still hidden. They are shown by hand, since
    // the test needs a visible part that falls and later disappears.
    for (int i = 0; i < 60; ++i) Obj("P" + std::to_string(i))->SetActive(true);
    Frames(1);
    wall()->Detach(Obj("P7"));
    EXPECT_EQ(wall()->childs.size(), 59u);
    EXPECT_FALSE(wall()->detached);
    RunFor(1.9);
    EXPECT_TRUE(Shown("P7"));
    // The bound is loose on purpose. With a gravity of 9.81 a free fall of 1.9 s covers about 17.7
    // units, far more than the 10.5 needed from a height of 0.5.
    EXPECT_LT(Obj("P7")->transform()->position().y, -10.0f);
    EXPECT_FLOAT_EQ(Obj("P8")->transform()->position().y, 0.5f);  // its neighbour stays put
    // Brings the time since the hit to 2.1 s, just past the two seconds, after the check at 1.9 s
    // found the part still visible.
    RunFor(0.2);
    EXPECT_FALSE(Shown("P7"));
    EXPECT_TRUE(Shown("P8"));
}

TEST_F(ObstacleTest, AWallThatStartsWithinThreeUnitsOfTheCarIsHidden) {
    struct Case {
        float wallZ;
        bool shown;
    };
    // The car starts at 5.
    for (const Case c : {Case{8, false}, Case{8.5f, true}, Case{2, false}}) {
        SCOPED_TRACE(c.wallZ);
        Store(1, 1);
        json scene = cartest::BaseScene();
        Barrier(scene, "B0", "digger", 1, 20);
        AddWall(scene, {.z = c.wallZ});
        Start(scene);
        EXPECT_TRUE(Shown("Wall"));  // checked one frame after start
        Frames(1);
        EXPECT_EQ(Shown("Wall"), c.shown);
    }
}

// ---- bombs ----

TEST_F(ObstacleTest, ABombBringsDownOnlyAWallOfItsLevelOrLowerAndNeverPassesTheBarrier) {
    struct Case {
        int bombLevel;
        std::string hitTag;  // what the bomb touched
        bool falls;
    };
    // The wall needs level 2, so level 1 fails whether the bomb met a part or the wall itself,
    // while 2 and 3 pass. The untagged rock shows that a strong enough bomb still ignores other
    // objects.
    const std::vector<Case> cases = {
        {1, "stonePart", false}, {2, "stonePart", true}, {3, "stonePart", true},
        {1, "Stone", false},     {2, "Stone", true},     {2, "Untagged", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.bombLevel) + " on " + c.hitTag);
        PlayerPrefs::DeleteAll();
        json scene = cartest::BaseScene();
        Barrier(scene, "B0", "digger", 1, 20);
        AddWall(scene, {.z = 23, .level = 2});
        // The bomb has no collider, so physics cannot report a touch by itself; the contacts come
        // from the calls below.
        scene["objects"].push_back({{"name", "Bomb"}, {"tag", "bomb"}, {"components", {{{"type", "Bomb"}, {"level", c.bombLevel}}}}});
        scene["objects"].push_back({{"name", "Rock"}, {"collider", {{"box", {0, 0, 0, 1, 1, 1}}}}});
        Start(scene);
        engine::GameObject* target = c.hitTag == "stonePart" ? Obj("P1") : c.hitTag == "Stone" ? Obj("Wall") : Obj("Rock");
        engine::Collision hit;
        hit.gameObject = target;
        hit.collider = target->GetComponent<engine::Collider>();
        // Both kinds of contact are sent for each target, since parts have solid boxes and the
        // wall has a trigger. Whichever one the bomb acts on, the result must match the table.
        Get<Bomb>("Bomb")->OnCollisionEnter(hit);
        Get<Bomb>("Bomb")->OnTriggerEnter(hit.collider);
        EXPECT_EQ(FrozenParts(4), c.falls ? 0 : 4);
        EXPECT_EQ(Get<engine::Collider>("Wall")->enabled(), !c.falls);
        // A bomb releases the parts but leaves the barrier standing and its flag unwritten, unlike
        // a hit reported through Detach.
        EXPECT_EQ(PlayerPrefs::GetString("id_B0passed", "false"), "false");
        EXPECT_TRUE(Shown("B0"));
        // The parts are loose, yet this flag stays false, so it cannot be read as "the wall is
        // down" in general; Detach sets it, a bomb does not.
        EXPECT_FALSE(wall()->detached);
    }
}

json BomberScene(int bombLevel, const Vector3& force) {
    json scene = cartest::BaseScene();
    // The launcher stands at 20, out of the car's window. The bomb it names is a template, so the
    // bombs in the scene are the ones the launcher makes from it.
    scene["objects"].push_back({{"name", "Launcher"},
                                {"parent", "Track"},
                                {"pos", {0, 0, 20}},
                                {"components", {{{"type", "Bomber"}, {"bomb", "Bomb"}, {"direction", "Muzzle"},
                                                 {"force", {force.x, force.y, force.z}}}}},
                                {"children", {{{"name", "Muzzle"}, {"pos", {0, 0.5, 0}}}}}});
    // Gravity is off so that a bomb flies level along the launcher's force, which keeps its speed
    // and path easy to predict.
    scene["templates"]["Bomb"] = {
        {"tag", "bomb"},
        {"collider", {{"box", {0, 0, 0, 0.4, 0.4, 0.4}}, {"rigidbody", {{"useGravity", false}}}}},
        {"components", {{{"type", "Bomb"}, {"level", bombLevel}}}}};
    return scene;
}

TEST_F(ObstacleTest, TheLauncherFillsAPoolOfFourteenAndLaunchesTheLastOneEveryFifthOfASecond) {
    Start(BomberScene(1, {0, 0, 100}));
    auto* bomber = Get<Bomber>("Launcher");
    ASSERT_EQ(bomber->bombs.size(), 14u);
    for (const auto& b : bomber->bombs) {
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->gameObject()->activeSelf());
        EXPECT_EQ(b->bomber.get(), bomber);
        EXPECT_EQ(b->transform()->parent(), Obj("Launcher")->transform());
    }
    // Taken after the pool was filled, as the baseline for showing later that launching reuses
    // bombs and creates none.
    const std::size_t objects = engine::SceneManager::Instance().AllObjects().size();
    // Launches take from the back of the pool. The pointer is kept because the bomb leaves the
    // list when it is launched.
    Bomb* last = bomber->bombs.back().get();

    // Long enough for one launch at 0.2 s and too short for the second at 0.4 s.
    RunFor(0.25);
    EXPECT_EQ(bomber->bombs.size(), 13u);
    EXPECT_TRUE(last->gameObject()->activeSelf());
    // One fixed step of the acceleration: 100 * 0.02.
    EXPECT_NEAR(last->GetComponent<engine::Rigidbody>()->velocity().z, 2.0f, 1e-4f);
    EXPECT_GT(last->transform()->position().z, 20.0f);

    // Over a long run at most ten are out at once, each back in the pool after 2 s.
    std::size_t fewest = 14;
    for (int i = 0; i < 60 * 6; ++i) {
        Frames(1);
        fewest = std::min(fewest, bomber->bombs.size());
    }
    // A bomb is out for 2 s and one leaves every 0.2 s, so about ten are out and 14 - 10 = 4 stay.
    // The 3 allows for a launch that comes just before a return that is due.
    EXPECT_GE(fewest, 3u);
    EXPECT_LE(fewest, 4u);
    EXPECT_EQ(engine::SceneManager::Instance().AllObjects().size(), objects);  // nothing new created
    EXPECT_EQ(Errors("Launcher"), 0u);
}

TEST_F(ObstacleTest, ABombGoesBackToThePoolTwoSecondsAfterItShows) {
    Start(BomberScene(1, {0, 0, 100}));
    auto* bomber = Get<Bomber>("Launcher");
    Bomb* first = bomber->bombs.back().get();
    RunFor(0.25);
    ASSERT_TRUE(first->gameObject()->activeSelf());
    // This stops the launcher's coroutines, yet the bomb still comes back later, so the return
    // does not depend on them.
    bomber->StopAllCoroutines();  // no more launches, so the pool keeps what comes back
    RunFor(1.9);  // 2.17 s
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EXPECT_EQ(bomber->bombs.size(), 13u);
    // The bomb went out at about 0.2 s and is due back at about 2.2 s, which lies between this
    // check and the one before it.
    RunFor(0.1);
    EXPECT_FALSE(first->gameObject()->activeSelf());
    EXPECT_EQ(bomber->bombs.size(), 14u);
    // A returned bomb goes to the back, the end that launches are taken from, so it would also be
    // the next one out.
    EXPECT_EQ(bomber->bombs.back().get(), first);
}

TEST_F(ObstacleTest, AnEmptyPoolSkipsTheLaunch) {
    Start(BomberScene(1, {0, 0, 100}));
    auto* bomber = Get<Bomber>("Launcher");
    // A copy of the references, so the bombs can still be checked, and put back, after the pool is
    // cleared.
    std::vector<engine::Ref<Bomb>> idle = bomber->bombs;
    bomber->bombs.clear();
    RunFor(1.0);
    for (const auto& b : idle) EXPECT_FALSE(b->gameObject()->activeSelf());
    // Bombs destroyed while in the pool are skipped the same way.
    bomber->bombs = idle;
    // The pool now holds fourteen references to destroyed bombs. One second allows about five
    // launches, so dropping a single dead entry per launch would not empty it in time.
    for (const auto& b : idle) engine::SceneManager::Instance().Destroy(b->gameObject());
    RunFor(1.0);
    EXPECT_TRUE(bomber->bombs.empty());
    EXPECT_EQ(Errors("Launcher"), 0u);
}

TEST_F(ObstacleTest, LaunchedBombsShowTheWallsPartsAndBreakItOnlyFromItsLevelOn) {
    struct Case {
        int bombLevel;
        bool falls;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.bombLevel);
        PlayerPrefs::DeleteAll();
        // One fixed step of 0.02 s turns a force of 500 into a speed of 10. From 20 the bomb meets
        // the front of the wall's trigger at 23.5 in about a third of a second, so 1.5 s is ample.
        json scene = BomberScene(c.bombLevel, {0, 0, 500});  // 10 units a second toward the wall
        Barrier(scene, "B0", "digger", 1, 30);
        AddWall(scene, {.z = 24, .level = 2});
        Start(scene);
        RunFor(1.5);
        // Even a bomb that is too weak counts as the first touch: the mesh gives way to the
        // visible parts, but they stay frozen in place.
        EXPECT_TRUE(wall()->firstTouch);
        EXPECT_FALSE(Get<engine::MeshRenderer>("Wall")->enabled());
        EXPECT_TRUE(Shown("P0"));
        EXPECT_EQ(FrozenParts(4), c.falls ? 0 : 4);
        EXPECT_EQ(PlayerPrefs::GetString("id_B0passed", "false"), "false");
        if (!c.falls) {
            EXPECT_FLOAT_EQ(Obj("P1")->transform()->position().y, 0.5f);
        }
    }
}

// ---- fire ----

json FireScene(float fireZ, float scale) {
    // Both the hose and the stick are parked far behind the track, so nothing touches the fire
    // until a test moves one of them there. The tag is what sets the hose apart; the stick is an
    // ordinary solid box.
    json scene = cartest::BaseScene();
    scene["objects"].push_back({{"name", "Fire"},
                                {"parent", "Track"},
                                {"pos", {0, 0, fireZ}},
                                {"scale", {scale, scale, scale}},
                                {"collider", {{"box", {0, 0.5, 0, 1, 1, 1}}, {"trigger", true}}},
                                {"components", {{{"type", "Firee"}}}}});
    scene["objects"].push_back({{"name", "Hose"},
                                {"tag", "FireTrigger"},
                                {"pos", {0, 0, -30}},
                                {"collider", {{"box", {0, 0.5, 0, 1, 1, 1}}, {"trigger", true}}}});
    scene["objects"].push_back({{"name", "Stick"}, {"pos", {0, 0, -40}}, {"collider", {{"box", {0, 0.5, 0, 1, 1, 1}}}}});
    return scene;
}

TEST_F(ObstacleTest, AnExtinguishedFireShrinksOneUnitASecondAndGoesOutAtZero) {
    Start(FireScene(20, 2));
    auto* fire = Get<Firee>("Fire");
    // The fire takes its starting size from its transform, so a scale of 2 burns for two seconds.
    EXPECT_FLOAT_EQ(fire->scale, 2);
    Obj("Hose")->transform()->SetLocalPosition({0, 0, 20});
    RunFor(1.0);
    EXPECT_NEAR(Obj("Fire")->transform()->localScale().x, 1.0f, 0.04f);
    EXPECT_FLOAT_EQ(Obj("Fire")->transform()->localScale().y, Obj("Fire")->transform()->localScale().x);
    // A second touch does not put it out faster.
    Obj("Hose")->transform()->SetLocalPosition({0, 0, -30});
    // Two frames away from the fire let the contact end, so that moving the hose back counts as a
    // new touch.
    Frames(2);
    Obj("Hose")->transform()->SetLocalPosition({0, 0, 20});
    RunFor(0.5);
    // The fire kept shrinking while the hose was away: 1.0 s, two frames and 0.5 s make about 1.53
    // s, and 2 - 1.53 = 0.47. A second touch that doubled the rate would have left almost nothing.
    EXPECT_NEAR(fire->scale, 0.47f, 0.05f);
    EXPECT_TRUE(Shown("Fire"));
    RunFor(0.6);
    EXPECT_FALSE(Shown("Fire"));
    // The size ends at exactly 0 although the last step would overshoot, so it is held at zero and
    // does not turn negative.
    EXPECT_FLOAT_EQ(fire->scale, 0);
}

TEST_F(ObstacleTest, AnyTouchHidesAFireThatIsNotMoreThanThreeUnitsAheadOfTheCar) {
    struct Case {
        std::string by;
        float fireZ;  // the car stands at 0
        bool shownAfter;
    };
    // A distance of exactly 3 still hides the fire, 3.5 does not, and a fire behind the car counts
    // as near. The hose at 2 hides it within three frames, far sooner than shrinking from 1 would
    // take.
    const std::vector<Case> cases = {
        {"Stick", 3, false}, {"Stick", 3.5f, true}, {"Hose", 2, false}, {"Stick", -4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by + " at " + std::to_string(c.fireZ));
        json scene = FireScene(c.fireZ, 1);
        Start(scene);
        Frames(2);
        EXPECT_TRUE(Shown("Fire"));  // nothing touched it yet
        Obj(c.by)->transform()->SetLocalPosition({0, 0, c.fireZ});
        Frames(3);
        EXPECT_EQ(Shown("Fire"), c.shownAfter);
        if (c.shownAfter) {
            // The stick left the fire at full size, so a touch by something without the hose's tag
            // does not start the shrinking.
            EXPECT_FLOAT_EQ(Obj("Fire")->transform()->localScale().x, 1);
        }
    }
}

// ---- dust ----

json DustScene(float dustZ) {
    json scene = cartest::BaseScene();
    // The trigger sits on the parent and the particles on a child, so the cloud can be hidden
    // while the parent stays active.
    scene["objects"].push_back(
        {{"name", "Dust1"},
         {"parent", "Track"},
         {"pos", {0, 0, dustZ}},
         {"collider", {{"box", {0, 0.5, 0, 4, 1, 1}}, {"trigger", true}}},
         {"components", {{{"type", "DustDestroy"}, {"ps", "Cloud"}}}},
         {"children", {{{"name", "Cloud"}, {"components", {{{"type", "ParticleSystem"}, {"startColor", {0.6, 0.5, 0.4, 1}}}}}}}}});
    scene["objects"].push_back({{"name", "Duster"},
                                {"tag", "dustdestroyer"},
                                {"pos", {0, 0, -30}},
                                {"collider", {{"box", {0, 0.5, 0, 1, 1, 1}}, {"trigger", true}}}});
    return scene;
}

TEST_F(ObstacleTest, DustTheCarHasPassedIsHiddenASecondAfterStart) {
    struct Case {
        float dustZ;  // the car stands at 5
        bool shown;
    };
    // The comparison is strict: dust at 4 is behind the car at 5 and goes, while dust exactly at 5
    // stays.
    for (const Case c : {Case{4, false}, Case{5, true}, Case{9, true}}) {
        SCOPED_TRACE(c.dustZ);
        Store(1, 1);
        Start(DustScene(c.dustZ));
        RunFor(0.9);
        EXPECT_TRUE(Shown("Cloud"));
        // The checks at 0.9 s and 1.1 s enclose the one second after which the position is
        // compared.
        RunFor(0.2);
        EXPECT_EQ(Shown("Cloud"), c.shown);
        EXPECT_TRUE(Shown("Dust1"));
    }
}

TEST_F(ObstacleTest, TheDusterClearsTheCloudAtOnceAndHidesItFiveSecondsLater) {
    Start(DustScene(20));
    auto* cloud = Get<engine::ParticleSystem>("Cloud");
    Obj("Duster")->transform()->SetLocalPosition({0, 0, 20});
    Frames(2);
    // The start colour turns fully transparent at once, so no new particle is visible, while the
    // object stays active for the rest of the five seconds.
    EXPECT_EQ(cloud->main.startColor, (engine::Color{1, 1, 1, 0}));
    EXPECT_FALSE(Get<engine::Collider>("Dust1")->enabled());
    // Together with the two frames above this stays just under five seconds; the next 0.3 s goes
    // past it.
    RunFor(4.8);
    EXPECT_TRUE(Shown("Cloud"));
    RunFor(0.3);
    EXPECT_FALSE(Shown("Cloud"));
}

TEST_F(ObstacleTest, OnlyTheDusterClearsTheCloud) {
    json scene = DustScene(20);
    Def(scene, "Duster")["tag"] = "Untagged";
    Start(scene);
    Obj("Duster")->transform()->SetLocalPosition({0, 0, 20});
    // Six seconds is longer than the five after which a cleared cloud would be hidden, so a late
    // effect would show as well.
    RunFor(6.0);
    EXPECT_EQ(Get<engine::ParticleSystem>("Cloud")->main.startColor, (engine::Color{0.6f, 0.5f, 0.4f, 1}));
    EXPECT_TRUE(Get<engine::Collider>("Dust1")->enabled());
    EXPECT_TRUE(Shown("Cloud"));
}

// ---- question-mark pickups ----

json QuestionScene(float z) {
    json scene = cartest::BaseScene();
    const json onClick = json::array({{{"target", "Q"}, {"call", "Question.NoThanks"}}});
    // The button and the offer are wrapped in json::array further down because plain braces around
    // one ready json value may be taken as a copy of it and not as a list of one.
    const json button = {{"name", "NoThanksButton"},
                         {"ui", {{"kind", "button"}, {"rect", {40, 40, 300, 120}}, {"onClick", onClick}}}};
    // The offer starts inactive, so finding it visible later proves that the pickup opened it. As
    // a child of the pickup it also disappears when the pickup is hidden.
    const json offer = {{"name", "Offer"},
                        {"active", false},
                        {"ui", {{"kind", "panel"}, {"rect", {100, 600, 880, 700}}}},
                        {"children", json::array({button})}};
    scene["objects"].push_back({{"name", "Q"},
                                {"tag", "Question"},
                                {"parent", "Track"},
                                {"pos", {0, 0, z}},
                                {"collider", {{"box", {0, 0.5, 0, 2, 1, 1}}, {"trigger", true}}},
                                {"components", {{{"type", "Question"}, {"canvas", "Offer"}}}},
                                {"children", json::array({offer})}});
    return scene;
}

TEST_F(ObstacleTest, APickupBehindTheCarAtStartIsHiddenAndSetsOffOnlyACarItStopped) {
    struct Case {
        int nitro;     // 0: the car waits for its first nitro at 0; 1: it drives from 5
        float z;
        bool shown;
        State state;
    };
    // The limit is three units ahead of where the car starts. From 0 a pickup at 3 goes and one at
    // 3.5 stays; from 5 the same holds for 8 and 8.5. In no case may hiding the pickup change the
    // state the car is in.
    const std::vector<Case> cases = {
        {0, 3, false, State::idle},    // hidden; an idle car stays idle
        {0, -2, false, State::idle},
        {0, 3.5f, true, State::idle},
        {1, 8, false, State::goMin},
        {1, 8.5f, true, State::goMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("nitro " + std::to_string(c.nitro) + ", pickup at " + std::to_string(c.z));
        PlayerPrefs::DeleteAll();
        Store(c.nitro, 1);
        Start(QuestionScene(c.z));
        // The position is checked one frame after start, so the pickup is still visible here
        // whatever its place.
        EXPECT_TRUE(Shown("Q"));
        Frames(1);
        EXPECT_EQ(Shown("Q"), c.shown);
        EXPECT_EQ(cps()->carMoveState, c.state);
        // An idle car set off here would earn the income tick without ever having a nitro.
        RunFor(2.5);
        if (c.nitro == 0) {
            EXPECT_EQ(PlayerPrefs::GetFloat("money"), 0);
        }
    }
}

TEST_F(ObstacleTest, TheCarStopsAtThePickupAndDeclinedItDrivesOn) {
    Store(1, 1);  // window 5..10
    // At 9 the pickup lies inside the window and beyond the 8 up to which it would hide itself at
    // start.
    Start(QuestionScene(9));
    TapOpenTrack();
    RunFor(0.5);
    ASSERT_EQ(cps()->carMoveState, State::stop);
    EXPECT_TRUE(Shown("Offer"));
    // With its collider off the pickup cannot stop the car again while the offer is open.
    EXPECT_FALSE(Get<engine::Collider>("Q")->enabled());

    ASSERT_TRUE(engine::UI::Click("NoThanksButton"));
    EXPECT_FALSE(Shown("Q"));
    EXPECT_FALSE(Shown("Offer"));
    // Declining sends the car back toward the near end of its window, and two seconds later it
    // rests at 5.
    EXPECT_EQ(cps()->carMoveState, State::goMin);
    RunFor(2.0);
    EXPECT_FLOAT_EQ(CarZ(), 5);
}

}  // namespace
