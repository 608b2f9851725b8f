/*
 * Builds a small level as JSON, loads it through the scene loader and steps it frame by frame on a
 * virtual clock. A test takes BaseScene, edits it through the field accessors or the Add
 * functions, and passes it to Start; edits made after that do not reach the running scene. From
 * then on the helpers tap, run frames and look objects up by name. Several engine services are
 * shared by the whole program, so SetUp and TearDown clear them around each test.
 */
#include "CarSceneFixture.h"

#include <fstream>

#include "Scripts/GameComponents.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using nlohmann::json;

namespace cartest {

namespace {

json Models(const std::string& prefix, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

// Makes the objects that the names from Models refer to, so prefix and count have to agree between
// the two. The index picks the one active model: ModelObjects("W", 5, 1) gives W0 to W4 with W1
// active, and an index out of range leaves them all hidden.
json ModelObjects(const std::string& prefix, int count, int shown) {
    json objects = json::array();
    for (int i = 0; i < count; ++i) {
        objects.push_back({{"name", prefix + std::to_string(i)}, {"active", i == shown}});
    }
    return objects;
}

json Label(const std::string& name, float x, float y) {
    return {{"name", name}, {"ui", {{"kind", "text"}, {"rect", {x, y, 200, 80}}, {"text", ""}}}};
}

// Returns a reference into the scene, not a copy, so writing through it changes what is later
// loaded. A missing object or component throws, which stops the test at the wrong name instead of
// at a later symptom.
json& FindComponent(json& scene, const std::string& object, const std::string& type) {
    for (auto& o : scene["objects"]) {
        if (o["name"] != object) continue;
        for (auto& c : o["components"]) {
            if (c["type"] == type) return c;
        }
    }
    throw std::logic_error("no component " + type + " on " + object);
}

}  // namespace

// A brace list becomes an object if each member is a pair that starts with a string, and an array
// otherwise. That is why a single component has an extra pair of braces around it: without them
// "components" would be an object instead of a list.
json BaseScene() {
    json objects = json::array();
    objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"pos", {0, 10, -10}}, {"rot", {30, 0, 0}},
                       {"components", {{{"type", "Camera"}, {"fieldOfView", 60}}}}});
    // The car, its markers and the finish share this parent, so their local z values, which CarZ,
    // MinZ and MaxZ read, can be compared directly.
    objects.push_back({{"name", "Track"}});
    objects.push_back({{"name", "MinPos"}, {"parent", "Track"}, {"pos", {0, 0, 0}}});
    objects.push_back({{"name", "MaxPos"}, {"parent", "Track"}, {"pos", {0, 0, 5}}});
    objects.push_back({{"name", "Finish"}, {"tag", "Finish"}, {"parent", "Track"}, {"pos", {0, 0, 40}},
                       {"collider", {{"box", {0, 0.5, 0, 10, 1, 2}}, {"trigger", true}}}});
    objects.push_back({{"name", "MergeArea"}, {"layer", "mergeArea"}, {"pos", {0, 4, -4}},
                       {"collider", {{"box", {0, 0, 0, 10, 0.2, 4}}}}});

    json carChildren = json::array();
    carChildren.push_back({{"name", "Body"}});
    carChildren.push_back({{"name", "BodyRef"}});
    for (int i = 0; i < 5; ++i) {
        json nitro = {{"name", "N" + std::to_string(i)}, {"active", false}};
        // N0 gets no controller and no flame, so a flame can be looked up for N1 to N4 alone.
        if (i > 0) {
            const std::string flame = "N" + std::to_string(i) + "Flame";
            nitro["components"] = {{{"type", "NitroController"}, {"nitros", {flame}}}};
            nitro["children"] = {{{"name", flame},
                                  {"components", {{{"type", "ParticleSystem"}, {"startSpeed", {2, 4}}}}}}};
        }
        carChildren.push_back(nitro);
    }
    for (const auto& o : ModelObjects("E", 5, 0)) carChildren.push_back(o);
    for (const auto& o : ModelObjects("R", 5, 0)) carChildren.push_back(o);
    for (const auto& o : ModelObjects("D", 3, 0)) carChildren.push_back(o);
    carChildren.push_back({{"name", "Rope"}, {"active", false}});
    json wheelChildren = ModelObjects("W", 5, 1);
    for (const auto& o : ModelObjects("C", 3, 0)) wheelChildren.push_back(o);
    carChildren.push_back({{"name", "W"},
                           {"components",
                            {{{"type", "WheelScript"}, {"wheels", Models("W", 5)}, {"chains", Models("C", 3)}},
                             {{"type", "Rotator"}}}},
                           {"children", wheelChildren}});
    carChildren.push_back({{"name", "Dust"}, {"active", false}, {"components", {{{"type", "ParticleSystem"}}}}});

    // Fields refer to objects by name, so a renamed child has to be renamed here too. The empty
    // obstacle list is written as json::array() because empty braces would not give an array.
    json carLevel = {{"type", "CarLevelManager"},
                     {"nitros", Models("N", 5)},
                     {"wheels", {"W"}},
                     {"rollers", Models("R", 5)},
                     {"engineVisuals", Models("E", 5)},
                     {"wheelLevelText", "WheelText"},
                     {"nitroLevelText", "NitroText"},
                     {"engineLevelText", "EngineText"},
                     {"rollerLevelText", "RollerText"},
                     {"minPos", "MinPos"},
                     {"maxPos", "MaxPos"},
                     {"fakeRope", "Rope"},
                     {"positionerZMultiplier", 1},
                     {"engineVisualize", true},
                     {"diggers2", Models("D", 3)},
                     {"obstacles", json::array()}};
    // Expected values in the tests are worked out from these numbers. A drift across the 5-unit
    // window, for example, takes 5 / 4 = 1.25 s, so a change here means new expectations there.
    json positioner = {{"type", "CarPositionerScript"},
                       {"minTarget", "MinPos"},
                       {"maxTarget", "MaxPos"},
                       {"goBackSpeed", 4},
                       {"goForwardSpeed", 20},
                       {"cooldTimeRef", 1},
                       {"rotators", {"W"}},
                       {"wheelsTurnSpeedSlow", {10, 0, 0}},
                       {"wheelsTurnSpeedFast", {100, 0, 0}},
                       {"body", "Body"},
                       {"bodyRotRef", "BodyRef"},
                       {"rotSpeedUp", 5},
                       {"rotSpeedDown", 5},
                       {"clickerArea", {"mergeArea"}},
                       {"wheelParticles", {"Dust"}},
                       {"distanceText", "Distance"}};
    objects.push_back({{"name", "Car1"},
                       {"tag", "Player"},
                       {"parent", "Track"},
                       {"collider", {{"box", {0, 0.5, 0, 1, 1, 2}}, {"kinematic", true}}},
                       {"components", {carLevel, positioner}},
                       {"children", carChildren}});

    objects.push_back({{"name", "Platform"}});
    objects.push_back({{"name", "Controller"},
                       {"components",
                        {{{"type", "GameplayController"},
                          {"tutorial1", "T1"},
                          {"tutorial2", "T2"},
                          {"platform", "Platform"},
                          {"levelCanvas", "Canvas"}}}}});
    objects.push_back({{"name", "Visualizer"}, {"components", {{{"type", "UpgradeVisualizer"}}}}});
    objects.push_back({{"name", "Canvas"},
                       {"components", {{{"type", "Canvas"}}}},
                       {"children",
                        {Label("NitroText", 0, 1800), Label("WheelText", 220, 1800), Label("EngineText", 440, 1800),
                         Label("RollerText", 660, 1800), Label("Distance", 440, 1700),
                         {{"name", "T1"}, {"active", false}},
                         {{"name", "T2"}, {"active", false}}}}});
    return {{"objects", objects}};
}

json& CarLevelFields(json& scene) { return FindComponent(scene, "Car1", "CarLevelManager"); }
json& PositionerFields(json& scene) { return FindComponent(scene, "Car1", "CarPositionerScript"); }

// The barrier stands 2 units past its stop point: a stopZ of 10 puts the marker at z 10 and the
// barrier at z 12. Its id is built from the name, so two barriers in a scene need different names.
void AddBarrier(json& scene, const std::string& name, const std::string& type, int level, float stopZ) {
    scene["objects"].push_back({{"name", name + "Stop"}, {"parent", "Track"}, {"pos", {0, 0, stopZ}}});
    scene["objects"].push_back({{"name", name},
                                {"parent", "Track"},
                                {"pos", {0, 0, stopZ + 2}},
                                {"components",
                                 {{{"type", "ObstacleController"},
                                   {"level", level},
                                   {"obstacleType", type},
                                   {"id", "id_" + name},
                                   {"obstaclePos", name + "Stop"}}}}});
}

void AddGameManager(json& scene) {
    scene["objects"].push_back({{"name", "SuccessMenu"}, {"active", false}});
    scene["objects"].push_back(
        {{"name", "GM"}, {"components", {{{"type", "GameManager"}, {"successMenu", "SuccessMenu"}}}}});
}

// The shared services are cleared before the runtime is made, so it starts without scenes, input
// or preferences left by an earlier test.
void CarSceneTest::SetUp() {
    auto& scenes = engine::SceneManager::Instance();
    scenes.ResetForTests();
    engine::Physics::ResetForTests();
    engine::Input::ResetForTests();
    engine::EventSystem::Instance().ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    runtime_ = std::make_unique<engine::Runtime>(clock_);
    RegisterGameComponents(engine::ComponentRegistry::Instance());
}

// The runtime goes first, so whatever its destruction still leaves in the shared services is
// cleared after it.
void CarSceneTest::TearDown() {
    runtime_.reset();
    engine::Physics::ResetForTests();
    engine::Input::ResetForTests();
    engine::EventSystem::Instance().ResetForTests();
    engine::PlayerPrefs::DeleteAll();
}

bool CarSceneTest::Load(const json& scene) {
    const auto file = dir_.path() / "Level.json";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the loader opens it. A second Load in a test overwrites the same file.
    std::ofstream(file) << scene.dump(1);
    auto& scenes = engine::SceneManager::Instance();
    scenes.SetBuild({engine::SceneInfo{"Level", file, 0}});
    return scenes.LoadSceneImmediate(0);
}

void CarSceneTest::Start(const json& scene) {
    ASSERT_TRUE(Load(scene)) << ::testing::PrintToString(console_.Texts(engine::LogType::Error));
    Frames(1);
}

// Returns the first object with exactly this name, hidden ones included, or null. Objects waiting
// to be destroyed are skipped, because they can still be listed beside a new object of the same
// name.
engine::GameObject* CarSceneTest::Obj(const std::string& name) const {
    for (engine::GameObject* go : engine::SceneManager::Instance().AllObjects()) {
        if (go->name() == name && !go->IsPendingDestroy()) return go;
    }
    return nullptr;
}

bool CarSceneTest::Shown(const std::string& name) const {
    engine::GameObject* go = Obj(name);
    return go != nullptr && go->activeInHierarchy();
}

// This and the accessors below do not check for null, so they need a loaded scene that still has
// the object.
CarLevelManager* CarSceneTest::car() const { return Obj("Car1")->GetComponent<CarLevelManager>(); }
CarPositionerScript* CarSceneTest::cps() const { return Obj("Car1")->GetComponent<CarPositionerScript>(); }
GameplayController* CarSceneTest::controller() const {
    return Obj("Controller")->GetComponent<GameplayController>();
}
float CarSceneTest::CarZ() const { return Obj("Car1")->transform()->localPosition().z; }
float CarSceneTest::MinZ() const { return Obj("MinPos")->transform()->localPosition().z; }
float CarSceneTest::MaxZ() const { return Obj("MaxPos")->transform()->localPosition().z; }
std::string CarSceneTest::Label(const std::string& name) const {
    return Obj(name)->GetComponent<engine::Text>()->text;
}

void CarSceneTest::TapAt(float x, float y) {
    engine::Input::Tap({x, y});
    Frames(1);
}

void CarSceneTest::TapMergeArea() {
    // Worked out from the current camera, so the tap follows the area when a test has moved either
    // of them.
    const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(Obj("MergeArea")->transform()->position());
    TapAt(p.x, p.y);
}

}  // namespace cartest
