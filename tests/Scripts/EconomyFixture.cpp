/*
 * Adds docks, items, buttons, money and a level popup to the base scene, and gives tests fingers
 * to play with them. AddEconomy extends the JSON first; stored docks have to be in place before
 * Start, because docks restore while starting, and after it the tests press, drag and tap. Results
 * are read from the scene, from the stored preferences, or from the requests that SetUp's listener
 * has collected. The touch helpers run frames themselves, so the scripts have seen the touch when
 * a helper returns.
 */
#include "EconomyFixture.h"

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using nlohmann::json;

namespace cartest {

namespace {

json Names(const std::string& prefix, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

// The reference points at an element of the objects array, so adding objects can make it invalid.
// Look the object up again after the array has grown.
json& Find(json& scene, const std::string& name) {
    for (auto& o : scene["objects"]) {
        if (o["name"] == name) return o;
    }
    throw std::logic_error("no object " + name);
}

json Text(const std::string& name, float x, float y) {
    return {{"name", name}, {"ui", {{"kind", "text"}, {"rect", {x, y, 300, 60}}, {"text", ""}, {"raycastTarget", false}}}};
}

json ItemTemplate() {
    json children = json::array();
    json fields = {{"type", "Upgrader"},    {"getPosSpeed", 20},  {"mask", {"mergeArea"}},
                   {"maskForCar", {"car"}}, {"level", 1},         {"sphere", "Sph"},
                   {"levelText", "Lvl"},    {"upgradertypeCount", 4}};
    const std::vector<std::tuple<std::string, std::string, int>> lists = {
        {"W", "wheels", 5}, {"N", "nitros", 5}, {"E", "engines", 5}, {"R", "rollers", 5}, {"D", "diggers", 3}, {"C", "chains", 3}};
    for (const auto& [letter, key, count] : lists) {
        fields[key] = Names("I" + letter, count);
        for (int i = 0; i < count; ++i) children.push_back({{"name", "I" + letter + std::to_string(i)}, {"active", false}});
    }
    children.push_back({{"name", "Sph"}});
    children.push_back({{"name", "Badge"},
                        {"pos", {0, 1, 0}},
                        {"components", {{{"type", "Canvas"}, {"renderMode", "world"}}}},
                        {"ui", {{"kind", "image"}, {"rect", {0, 0, 100, 60}}, {"sprite", "badge"}}},
                        {"children", {{{"name", "Lvl"}, {"ui", {{"kind", "text"}, {"rect", {0, 0, 100, 60}}}}}}}});
    return {{"tag", "Upgrader"},
            {"collider", {{"box", {0, 0.3, 0, 1.2, 0.6, 1.2}}, {"trigger", true}}},
            {"components", {fields}},
            {"children", children}};
}

}  // namespace

// Expects a scene from BaseScene, whose objects it looks up by name. Call it once per scene, since
// a second call would add the docks and buttons again.
void AddEconomy(json& scene, int docks) {
    json& objects = scene["objects"];
    // Docks go right after the merge area, so they start (and restore) before the controller.
    std::size_t at = 0;
    while (objects[at]["name"] != "MergeArea") ++at;
    for (int i = 1; i <= docks; ++i) {
        // Docks fill rows of three: dock 1 is at x -3, z -4.5, dock 3 at x 3, and dock 4 starts
        // the second row at x -3, z -7.5. There are two rows, so up to six docks have a place of
        // their own.
        const float x = static_cast<float>((i - 1) % 3) * 3.0f - 3.0f;
        const float z = (i - 1) / 3 == 0 ? -4.5f : -7.5f;
        const std::string n = std::to_string(i);
        // Raising the position before each insert keeps the docks in number order behind the merge
        // area. The dockNumber keys, such as "dock1" and "dock1Type", are the ones StoreDock
        // writes.
        objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(++at),
                       json{{"name", "Dock" + n},
                            {"tag", "Dock"},
                            {"layer", "Ignore Raycast"},
                            {"pos", {x, 0.1, z}},
                            {"collider", {{"box", {0, 0.4, 0, 1.8, 0.8, 1.8}}, {"trigger", true}}},
                            {"components",
                             {{{"type", "DockScript"}, {"upgrader", "Item"}, {"dockNumber", "dock" + n},
                               {"dockNumber2", "dock" + n + "Type"}}}}});
    }
    // The camera and the merge area of the first level: the area lies behind the car and
    // below it on the screen, so the car can be reached by dragging.
    Find(scene, "Main Camera")["pos"] = {0, 16, -22};
    Find(scene, "Main Camera")["rot"] = {35, 0, 0};
    // z -6 is midway between the dock rows at -4.5 and -7.5.
    Find(scene, "MergeArea")["pos"] = {0, 0, -6};
    Find(scene, "MergeArea")["collider"]["box"] = {0, 0, 0, 10, 0.2, 6};
    objects.push_back({{"name", "Pool"}});
    objects.push_back({{"name", "Spawn1"}, {"pos", {0, 2, 0}}});
    objects.push_back({{"name", "Spawn2"}, {"pos", {1, 2, 0}}});

    // The item's maskForCar names this layer.
    Find(scene, "Car1")["layer"] = "car";
    json& car = CarLevelFields(scene);
    car["moneyText"] = "Money";
    car["moneyUI"] = "MoneyBox";
    car["clickerArea"] = {"mergeArea"};
    car["moneyvisual"] = "Floating";
    car["moneyVisualparent"] = "Pool";
    car["moneySpawnPoints"] = {"Spawn1", "Spawn2"};

    json& controller = Find(scene, "Controller")["components"][0];
    controller["firstDock"] = "Dock1";
    controller["spawnerButton"] = "Buy";
    controller["spawnerButtonWithAdd"] = "BuyAd";
    controller["upgraderPrefab"] = "Item";
    controller["spawnCostText"] = "BuyCost";
    controller["incomebtn"] = "Income";
    controller["notenouhgccost"] = "AdCost";

    json& canvas = Find(scene, "Canvas")["children"];
    // The click goes to Controller unless the caller changes the target, as the income button
    // does. The label ignores touches so that a tap on the caption reaches the button.
    auto button = [](const std::string& name, float x, const std::string& label, const std::string& call) {
        return json{{"name", name},
                    {"ui", {{"kind", "button"}, {"rect", {x, 0, 300, 150}}, {"onClick", {{{"target", "Controller"}, {"call", call}}}}}},
                    {"children", {{{"name", label}, {"ui", {{"kind", "text"}, {"rect", {0, 0, 300, 150}}, {"raycastTarget", false}}}}}}};
    };
    canvas.push_back(button("Buy", 0, "BuyCost", "GameplayController.SpawnUpgrader"));
    json ad = button("BuyAd", 0, "AdCost", "GameplayController.SpawnUpgraderWithAdd");
    ad["active"] = false;
    canvas.push_back(ad);
    json income = button("Income", 400, "IncomeCost", "IncomeButton.SetIncome");
    income["ui"]["onClick"][0]["target"] = "Income";
    income["components"] = {{{"type", "IncomeButton"}, {"costText", "IncomeCost"}}};
    canvas.push_back(income);
    canvas.push_back({{"name", "MoneyBox"},
                      {"components", {{{"type", "Animation"}, {"clip", "Pop"}, {"playAutomatically", false},
                                       {"clips", {{{"name", "Pop"}, {"length", 0.2}, {"scale", {1.15, 1}}}}}}}},
                      {"children", {Text("Money", 700, 1600)}}});

    scene["templates"]["Item"] = ItemTemplate();
    scene["templates"]["Floating"] = {{"components", {{{"type", "MoneyVisual"}}}},
                                      {"ui", {{"kind", "text"}, {"rect", {0, 0, 100, 40}}, {"raycastTarget", false}}}};
}

void AddPopup(json& scene) {
    json& visualizer = Find(scene, "Visualizer");
    // Replaces the visualizer's whole component list, so edits made to it earlier are lost.
    // Neither clip plays by itself: one shows the popup and the other hides it, each in 0.4 s.
    visualizer["components"] = {{{"type", "UpgradeVisualizer"},
                                 {"reachedLevelText", "Reached"},
                                 {"previousLevelText", "Prev"},
                                 {"nitroUI", "NitroUI"},
                                 {"wheelUI", "WheelUI"},
                                 {"rollerUI", "RollerUI"},
                                 {"engineUI", "EngineUI"}},
                                {{"type", "Animation"},
                                 {"clip", "UPGRADEVIS"},
                                 {"playAutomatically", false},
                                 {"clips", {{{"name", "UPGRADEVIS"}, {"length", 0.4}, {"show", true}},
                                            {{"name", "UPGRADEVIS 1"}, {"length", 0.4}, {"hide", true}}}}}};
    visualizer["children"] = {{{"name", "NitroUI"}, {"active", false}}, {{"name", "WheelUI"}, {"active", false}},
                              {{"name", "RollerUI"}, {"active", false}}, {{"name", "EngineUI"}, {"active", false}},
                              Text("Prev", 0, 1400), Text("Reached", 300, 1400)};
}

// Needs AddEconomy first, which creates the template.
json& ItemFields(json& scene) { return scene["templates"]["Item"]["components"][0]; }

void EconomyTest::SetUp() {
    CarSceneTest::SetUp();
    GameAds::Install(ads_);
    // The listener captures this fixture, so TearDown has to remove it before the fixture is gone.
    // Each body is parsed as it is queued, so a request whose data is not valid JSON throws at
    // once.
    sentToken_ = QuorvaneCore::OnRequestQueued.Add([this](const QuorvaneRequest& request) {
        sent_.push_back({request.url, json::parse(request.data)});
    });
}

void EconomyTest::TearDown() {
    QuorvaneCore::OnRequestQueued.Remove(sentToken_);
    GameAds::Install(nullptr);
    CarSceneTest::TearDown();
}

// Matches the whole path, and a body without a type counts as having an empty one instead of
// throwing. Events come back as copies in the order they were queued.
std::vector<json> EconomyTest::Events(const std::string& type) const {
    std::vector<json> out;
    for (const Sent& s : sent_) {
        if (s.path == "/v3/event" && s.body.value("type", "") == type) out.push_back(s.body);
    }
    return out;
}

std::vector<json> EconomyTest::Transactions() const {
    std::vector<json> out;
    for (const Sent& s : sent_) {
        if (s.path == "/v3/transaction") out.push_back(s.body);
    }
    return out;
}

// An event stores its parameters in numbered slots, the name in one field and the value in its
// partner: if key_int2 holds the wanted name, value_int2 is returned. Strings are searched before
// ints and doubles, in slots 1 to 8, and no match gives a JSON null.
json EconomyTest::Param(const json& event, const std::string& key) {
    for (const char* kind : {"string", "int", "double"}) {
        for (int i = 1; i <= 8; ++i) {
            const std::string k = "key_" + std::string(kind) + std::to_string(i);
            if (event.contains(k) && event[k] == key) return event["value_" + std::string(kind) + std::to_string(i)];
        }
    }
    return nullptr;
}

// Keys and values go into two parallel arrays and are paired by position, with values passed as
// strings even when they hold numbers.
void EconomyTest::SetRemote(const std::vector<std::pair<std::string, std::string>>& entries) {
    json keys = json::array(), values = json::array();
    for (const auto& [k, v] : entries) {
        keys.push_back(k);
        values.push_back(v);
    }
    RemoteConfig::GetInstance().Init(json{{"tag", "T"}, {"data", {{"keys", keys}, {"values", values}}}}.dump());
}

void EconomyTest::StoreDock(int dock, int level, const std::string& type) {
    engine::PlayerPrefs::SetInt("dock" + std::to_string(dock), level);
    engine::PlayerPrefs::SetString("dock" + std::to_string(dock) + "Type", type);
}

std::vector<Upgrader*> EconomyTest::Items() const {
    return engine::SceneManager::Instance().FindObjectsOfType<Upgrader>();
}

// Goes by the item's targetDock and not by where it stands. Null means that no item has this dock.
Upgrader* EconomyTest::ItemIn(const std::string& dock) const {
    for (Upgrader* item : Items()) {
        if (item->targetDock && item->targetDock->name() == dock) return item;
    }
    return nullptr;
}

DockScript* EconomyTest::Dock(const std::string& name) const { return Obj(name)->GetComponent<DockScript>(); }

// The point depends on camera and object as they are now, so take it again after either has moved.
engine::Vector2 EconomyTest::ScreenOf(const engine::GameObject& object) const {
    const engine::Vector3 p = engine::Camera::main()->WorldToScreenPoint(object.transform()->position());
    return {p.x, p.y};
}

engine::Vector2 EconomyTest::ScreenOf(const std::string& name) const { return ScreenOf(*Obj(name)); }

void EconomyTest::Press(engine::Vector2 at, int finger) {
    engine::Input::Press(at, finger);
    Frames(1);
}

void EconomyTest::MoveTo(engine::Vector2 at, int finger) {
    engine::Input::Move(at, finger);
    Frames(1);
}

void EconomyTest::Release(int finger) {
    engine::Input::Release(finger);
    Frames(1);
}

void EconomyTest::Drag(engine::Vector2 from, engine::Vector2 to, int steps) {
    Press(from);
    // The path is cut into equal moves with a frame for each: 4 steps go to 25, 50, 75 and 100
    // percent, so the last one lands on the target. A drag runs steps + 3 frames in all.
    for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
    Frames(1);  // a held frame, so the physics step sees where the item ended up
    Release();
}

void EconomyTest::TapUI(const std::string& name) {
    const engine::Rect r = Obj(name)->GetComponent<engine::UIElement>()->screenRect();
    engine::Input::Tap(r.center());
    Frames(2);
}

// Reads the stored amount, not the label, and nothing stored counts as 0.
float EconomyTest::Money() const { return engine::PlayerPrefs::GetFloat("money", 0); }

}  // namespace cartest
