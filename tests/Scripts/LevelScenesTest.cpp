// The level scenes after the first (assets/scenes/Level2.json .. Level6.json, written by
// tools/make_levels.py): each loads, its barriers are its own, each asks for more than
// the one before, and a car with the part levels its track needs drives from the start
// to the finish on taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Scripts/BallWall.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Question.h"
#include "engine/Application.h"
#include "engine/Collider.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::SceneManager;
using nlohmann::json;

namespace {

const std::vector<std::string> kLevels = {"Level2", "Level3", "Level4", "Level5", "Level6"};
constexpr int kMainPartMax = 4;
constexpr int kBarrierPartMax = 2;

fs::path SceneFile(const std::string& scene) {
    return front::GameSession::DefaultAssetsDir() / "scenes" / (scene + ".json");
}

json ReadScene(const std::string& scene) {
    std::ifstream in(SceneFile(scene));
    return json::parse(in, nullptr, false);
}

// Every object of the scene by name, children included.
void Flatten(const json& objects, std::map<std::string, const json*>& out) {
    for (const auto& o : objects) {
        out[o.at("name").get<std::string>()] = &o;
        if (o.contains("children")) Flatten(o["children"], out);
    }
}

const json* ComponentOf(const json& object, const std::string& type) {
    if (!object.contains("components")) return nullptr;
    for (const auto& c : object["components"]) {
        if (c.value("type", "") == type) return &c;
    }
    return nullptr;
}

float Z(const json& object) { return object.contains("pos") ? object["pos"][2].get<float>() : 0.0f; }

struct Barrier {
    std::string name, id, type;
    int level = 0;
    float stopZ = 0;
};

// What a level's track asks of the car, read from its scene file.
struct Track {
    std::string scene;
    float zMultiplier = 1, firstZ = 0, carFront = 0, finishZ = 0, finishHalf = 0;
    int partKinds = 0;  // main part kinds the shop draws
    std::vector<std::string> carObstacles;
    std::vector<Barrier> barriers;  // in file order

    explicit Track(const std::string& name) : scene(name) {
        const json j = ReadScene(name);
        std::map<std::string, const json*> objects;
        Flatten(j.at("objects"), objects);
        const json& car = *objects.at("Car1");
        const json& clm = *ComponentOf(car, "CarLevelManager");
        zMultiplier = clm.value("positionerZMultiplier", 1.0f);
        if (zMultiplier == 0) zMultiplier = 1;
        carObstacles = clm.value("obstacles", std::vector<std::string>{});
        const json& carBox = car["collider"]["box"];
        carFront = carBox[2].get<float>() + carBox[5].get<float>() / 2;
        firstZ = Z(*objects.at(clm.at("minPos").get<std::string>()));
        for (const auto& [n, o] : objects) {
            if (o->value("tag", "") == "Finish") {
                finishZ = Z(*o);
                finishHalf = (*o)["collider"]["box"][5].get<float>() / 2;
            }
        }
        partKinds = ComponentOf(j["templates"]["Item"], "Upgrader")->value("upgradertypeCount", 0);
        for (const auto& o : j["objects"]) CollectBarriers(o, objects);
    }

    void CollectBarriers(const json& o, const std::map<std::string, const json*>& objects) {
        if (const json* oc = ComponentOf(o, "ObstacleController")) {
            barriers.push_back({o["name"], oc->value("id", ""), oc->value("obstacleType", ""), oc->value("level", 0),
                                Z(*objects.at(oc->at("obstaclePos").get<std::string>()))});
        }
        if (o.contains("children")) {
            for (const auto& c : o["children"]) CollectBarriers(c, objects);
        }
    }

    // The far end of the run window at a car level (the sum of the main part levels).
    float End(int carLevel) const { return firstZ + zMultiplier * static_cast<float>(carLevel * 5 - 5) + 5; }
    bool Reaches(int carLevel) const { return End(carLevel) + carFront > finishZ - finishHalf; }
    // The lowest car level whose window reaches the finish; 0 when none does.
    int NeededCarLevel() const {
        for (int c = 1; c <= 4 * kMainPartMax; ++c) {
            if (Reaches(c)) return c;
        }
        return 0;
    }
    // The fewest level-1 items that finish the level: the main parts raised to the
    // needed car level, the cheapest way (the wheel starts at level 1), and fresh barrier
    // parts for every barrier, whose reset triggers use them up.
    int MinItems() const {
        const int need = NeededCarLevel();
        auto cost = [](int level) { return level <= 0 ? 0 : 1 << (level - 1); };
        int best = 1 << 30;
        std::array<int, 4> l{};
        std::function<void(int)> choose = [&](int part) {
            if (part == partKinds) {
                int sum = 0, items = 0;
                for (int i = 0; i < partKinds; ++i) {
                    sum += l[i];
                    items += i == 0 && l[i] <= 1 ? 0 : cost(l[i]);  // part 0 is the wheel
                }
                if (sum >= need) best = std::min(best, items);
                return;
            }
            for (l[part] = part == 0 ? 1 : 0; l[part] <= kMainPartMax; ++l[part]) choose(part + 1);
        };
        choose(0);
        for (const Barrier& b : barriers) best += cost(b.level);
        return best;
    }
    int BarrierLevelSum() const {
        int sum = 0;
        for (const Barrier& b : barriers) sum += b.level;
        return sum;
    }
};

// A copy of the game's assets whose build starts with the given scene.
class LevelAssets {
public:
    explicit LevelAssets(const std::string& scene) {
        fs::copy(front::GameSession::DefaultAssetsDir(), dir_.path(), fs::copy_options::recursive);
        std::ofstream(dir_.path() / "build.json") << json{{"scenes", {"scenes/" + scene + ".json"}}}.dump();
    }
    const fs::path& path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_{"level-assets"};
};

// Sits on the finish and notes the car entering it, whether or not a level flow runs.
class FinishProbe : public engine::Component {
public:
    bool reached = false;
    void OnTriggerEnter(engine::Collider* other) override {
        if (other != nullptr && other->gameObject() != nullptr && other->gameObject()->CompareTag("Player")) {
            reached = true;
        }
    }
};

class LevelScene : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(session_.Boot()) << GetParam(); }

    CarLevelManager* car() const { return SceneManager::Instance().Find("Car1")->GetComponent<CarLevelManager>(); }
    float CarZ() const { return car()->transform()->localPosition().z; }
    float MaxZ() const { return car()->maxPos->transform()->localPosition().z; }

    // One car level more, as a dropped item gives it: the parts the shop draws (the
    // first `kinds` of wheel, nitro, engine, roller) are raised in turn, nitro first,
    // so a fresh car (wheel 1) is set off by its first nitro.
    void RaiseCarLevel(int kinds) {
        static constexpr std::array<std::size_t, 4> order{1, 2, 3, 0};  // nitro, engine, roller, wheel
        for (int tries = 0; tries < 4; ++tries) {
            const std::size_t part = order[static_cast<std::size_t>(raised_++) % order.size()];
            if (static_cast<int>(part) >= kinds || parts_[part] >= kMainPartMax) continue;
            const int l = ++parts_[part];
            switch (part) {
                case 0: car()->SetWheelLevel(l); break;
                case 1: car()->SetNitroLevel(l); break;
                case 2: car()->SetEngineLevel(l); break;
                default: car()->SetRollerLevel(l); break;
            }
            return;
        }
        ADD_FAILURE() << "every part is at its top level";
    }

    // Plays the track for up to `seconds` with taps: a question-mark popup is declined;
    // a barrier that holds the car gets a digger or chain of its level; a car resting
    // at the end of its window gets one car level more, up to carLevel. Stops early
    // once `done` holds.
    void Drive(int carLevel, int kinds, double seconds, const std::function<bool()>& done) {
        auto& app = session_.app();
        const double until = app.time() + seconds;
        while (app.time() < until && !done()) {
            for (Question* q : SceneManager::Instance().FindObjectsOfType<Question>()) {
                if (!q->canvas || !q->canvas->activeInHierarchy()) continue;
                engine::Button* decline = nullptr;  // the popup holds its watch button too
                for (auto* button : q->canvas->GetComponentsInChildren<engine::Button>()) {
                    if (button->gameObject()->name().find("NoThanks") != std::string::npos) decline = button;
                }
                ASSERT_NE(decline, nullptr) << q->name();
                ASSERT_TRUE(engine::UI::Click(decline->gameObject())) << q->name();
                ++declined_;
            }
            bool held = false;
            if (!car()->obstacles.empty()) {
                ObstacleController* next = car()->obstacles.front().get();
                held = MaxZ() == next->obstaclePos->transform()->localPosition().z;
                if (held && next->obstacleType == ObstacleController::ObstacleType::digger) {
                    if (car()->diggerLevel < next->level) car()->SetDiggerlevel(next->level);
                } else if (held && car()->chainLevel < next->level) {
                    car()->SetChainlevel(next->level);
                }
            }
            if (!held && car()->carLevel < carLevel && AtWindowEnd()) RaiseCarLevel(kinds);
            engine::Input::Tap({540, 1300});  // open track, off the merge area and the labels
            app.RunFor(0.25);
        }
    }
    bool AtWindowEnd() const { return car()->nitroLevel == 0 || std::fabs(CarZ() - MaxZ()) < 0.01f; }

    testsupport::ConsoleCapture console_;
    testsupport::TempDir data_{"level-scene"};
    LevelAssets assets_{GetParam()};
    engine::VirtualClock clock_;
    front::GameSession session_{clock_, {assets_.path(), data_.path(), 1}};
    int declined_ = 0;
    std::array<int, 4> parts_{1, 0, 0, 0};  // wheel, nitro, engine, roller: a fresh car
    int raised_ = 0;
};

}  // namespace

TEST_P(LevelScene, LoadsAsTheFirstSceneOfABuildAndRunsWithoutErrors) {
    EXPECT_EQ(SceneManager::Instance().Validate(SceneFile(GetParam())), std::nullopt);
    session_.app().RunFor(3.0);
    EXPECT_EQ(SceneManager::Instance().activeSceneName(), GetParam());
    const Track track(GetParam());
    // Every barrier of the file reached the car's list, in track order.
    std::vector<std::string> names;
    for (const auto& b : car()->obstacles) names.push_back(b->name());
    EXPECT_EQ(names, track.carObstacles);
    EXPECT_EQ(car()->obstacleIds.size(), track.barriers.size());
    for (const auto& e : console_.Texts(engine::LogType::Error)) ADD_FAILURE() << e;
}

TEST_P(LevelScene, ACarWithThePartLevelsTheTrackNeedsDrivesToTheFinishOnTaps) {
    const Track track(GetParam());
    const int need = track.NeededCarLevel();
    ASSERT_GE(need, 2);
    auto* probe = SceneManager::Instance().FindWithTag("Finish")->AddComponent<FinishProbe>();
    session_.app().RunFor(0.5);

    // One level short, the car gets past every barrier and pickup, and stops short of
    // the finish.
    Drive(need - 1, track.partKinds, 300, [&] {
        return car()->obstacles.empty() && car()->carLevel == need - 1 && AtWindowEnd();
    });
    ASSERT_TRUE(car()->obstacles.empty()) << "held at " << CarZ() << " with car level " << car()->carLevel;
    ASSERT_EQ(car()->carLevel, need - 1);
    session_.app().RunFor(1.0);
    EXPECT_FALSE(probe->reached);
    EXPECT_LT(CarZ() + track.carFront, track.finishZ - track.finishHalf);
    EXPECT_EQ(declined_, static_cast<int>(SceneManager::Instance().FindObjectsOfType<Question>(true).size()));
    // The digger broke every wall, and the reset triggers used up each digger and chain.
    for (BallWall* wall : SceneManager::Instance().FindObjectsOfType<BallWall>(true)) {
        EXPECT_TRUE(wall->detached) << wall->name();
    }
    EXPECT_EQ(car()->diggerLevel, 0);
    EXPECT_EQ(car()->chainLevel, 0);

    // The needed level takes it there.
    const double start = session_.app().time();
    Drive(need, track.partKinds, 30, [&] { return probe->reached; });
    EXPECT_TRUE(probe->reached) << "stopped at " << CarZ() << ", finish at " << track.finishZ;
    EXPECT_LT(session_.app().time() - start, 10.0);
    for (const auto& e : console_.Texts(engine::LogType::Error)) ADD_FAILURE() << e;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScene, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return info.param; });

TEST(LevelScenes, BarrierIdsAreUniqueAcrossTheGameAndNamedAfterTheirScene) {
    std::set<std::string> seen;
    std::vector<std::string> scenes = {"Level1"};
    scenes.insert(scenes.end(), kLevels.begin(), kLevels.end());
    for (const std::string& scene : scenes) {
        const Track track(scene);
        ASSERT_FALSE(track.barriers.empty()) << scene;
        std::vector<std::pair<float, std::string>> byPlace;
        for (const Barrier& b : track.barriers) {
            EXPECT_EQ(b.id.rfind(scene + "_", 0), 0u) << b.id;
            EXPECT_TRUE(seen.insert(b.id).second) << b.id << " is used twice";
            EXPECT_TRUE(b.type == "digger" || b.type == "chain") << b.id;
            EXPECT_GE(b.level, 1) << b.id;
            EXPECT_LE(b.level, kBarrierPartMax) << b.id;
            byPlace.emplace_back(b.stopZ, b.name);
        }
        // The car lists them all, nearest first, as its run window expects.
        std::sort(byPlace.begin(), byPlace.end());
        std::vector<std::string> inOrder;
        for (const auto& p : byPlace) inOrder.push_back(p.second);
        EXPECT_EQ(track.carObstacles, inOrder) << scene;
    }
}

TEST(LevelScenes, EachLevelAsksForMoreThanTheOneBeforeAndCanBeReached) {
    const Track* before = nullptr;
    std::vector<Track> tracks;
    for (const std::string& scene : kLevels) tracks.emplace_back(scene);
    for (const Track& t : tracks) {
        const int need = t.NeededCarLevel();
        // The parts the shop draws can take the car there.
        EXPECT_GE(need, 2) << t.scene;
        EXPECT_LE(need, kMainPartMax * t.partKinds) << t.scene << " draws " << t.partKinds << " part kinds";
        // Every barrier is met before the car can reach the finish.
        for (const Barrier& b : t.barriers) EXPECT_LT(b.stopZ, t.End(need - 1)) << t.scene << " " << b.name;
        if (before != nullptr) {
            EXPECT_GT(t.finishZ, before->finishZ) << t.scene;
            EXPECT_GE(need, before->NeededCarLevel()) << t.scene;
            EXPECT_GE(t.partKinds, before->partKinds) << t.scene;
            EXPECT_GT(t.BarrierLevelSum(), before->BarrierLevelSum()) << t.scene;
            EXPECT_GT(t.MinItems(), before->MinItems()) << t.scene;
        }
        before = &t;
    }
}

TEST(LevelScenes, TheGeneratorWritesTheCommittedFilesAgain) {
    // The scenes are generated: an edit by hand would be lost at the next run.
    const fs::path tool = fs::path(front::GameSession::DefaultAssetsDir()) / ".." / "tools" / "make_levels.py";
    if (!fs::exists(tool) || std::system("python3 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 or the generator is not available";
    }
    testsupport::TempDir out{"levels-out"};
    fs::create_directories(out.path() / "scenes");
    fs::copy_file(SceneFile("Level1"), out.path() / "scenes" / "Level1.json");
    const std::string command = "python3 '" + tool.string() + "' '" + out.path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::string& scene : kLevels) {
        std::ifstream a(SceneFile(scene)), b(out.path() / "scenes" / (scene + ".json"));
        const std::string committed((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string generated((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, generated) << scene << ": run tools/make_levels.py";
    }
}

TEST(LevelScenes, EveryQuestionOffersAPartTheShopDrawsAndTheBoostButtonsClearTheBannerStrip) {
    const std::vector<std::string> parts = {"nitro", "wheel", "engine", "roller"};  // in the shop's order
    constexpr float kBannerStrip = 150;
    std::vector<std::string> scenes = {"Level1"};
    scenes.insert(scenes.end(), kLevels.begin(), kLevels.end());
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        const json file = ReadScene(scene);
        std::map<std::string, const json*> byName;
        Flatten(file["objects"], byName);
        const auto component = [](const json& o, const std::string& type) -> const json* {
            if (!o.contains("components")) return nullptr;
            for (const auto& c : o.at("components")) {
                if (c.value("type", "") == type) return &c;
            }
            return nullptr;
        };
        const int kinds = (*component(file["templates"]["Item"], "Upgrader")).value("upgradertypeCount", 4);
        int questions = 0;
        for (const auto& [name, o] : byName) {
            const json* question = component(*o, "Question");
            if (question == nullptr) continue;
            ++questions;
            const json* popup = byName.at(question->at("canvas").get<std::string>());
            const json* offer = component(*popup, "QuestionUpgrader");
            ASSERT_NE(offer, nullptr) << name;
            EXPECT_EQ(offer->value("parent", ""), name);  // hiding it sends the car on
            const auto part = std::find(parts.begin(), parts.end(), offer->value("upgraderType", ""));
            ASSERT_NE(part, parts.end()) << name;
            EXPECT_LT(part - parts.begin(), kinds) << name;
        }
        EXPECT_GT(questions, 0);
        for (const char* button : {"AutoTapButton", "IncomeMultiplierButton"}) {
            ASSERT_EQ(byName.count(button), 1u) << button;
            const json& rect = byName.at(button)->at("ui").at("rect");
            const json& bar = byName.at(std::string(button) + "Bar")->at("ui").at("rect");
            EXPECT_GE(rect[1].get<float>() + std::min(0.0f, bar[1].get<float>()), kBannerStrip) << button;
        }
    }
}

// The banner strip lies over the bottom of every scene, the map's included: a control
// there could not be pressed while a banner shows.
TEST(LevelScenes, EveryScreenControlOfTheBuildClearsTheBannerStrip) {
    constexpr float kBannerStrip = 150;
    std::ifstream buildFile(front::GameSession::DefaultAssetsDir() / "build.json");
    const json build = json::parse(buildFile, nullptr, false);
    ASSERT_TRUE(build.contains("scenes"));
    int controls = 0;
    for (const auto& entry : build["scenes"]) {
        const std::string scene = fs::path(entry.get<std::string>()).stem().string();
        SCOPED_TRACE(scene);
        const json file = ReadScene(scene);
        struct Node {
            const json* object;
            std::string parent;
        };
        std::map<std::string, Node> nodes;
        std::function<void(const json&, const std::string&)> collect = [&](const json& objects, const std::string& up) {
            for (const auto& o : objects) {
                const std::string name = o.at("name").get<std::string>();
                nodes[name] = {&o, o.value("parent", up)};
                if (o.contains("children")) collect(o["children"], name);
            }
        };
        collect(file["objects"], "");
        // The rectangle an object's UI elements share: the first one that gives one.
        const auto rectOf = [](const json& o) -> const json* {
            if (o.contains("ui")) {
                const json& ui = o["ui"];
                const json& first = ui.is_array() ? ui.at(0) : ui;
                if (first.contains("rect")) return &first["rect"];
            }
            for (const auto& c : o.value("components", json::array())) {
                if (c.contains("rect")) return &c["rect"];
            }
            return nullptr;
        };
        const auto isControl = [](const json& o) {
            std::vector<std::string> kinds;
            if (o.contains("ui")) {
                for (const auto& u : o["ui"].is_array() ? o["ui"] : json::array({o["ui"]})) kinds.push_back(u.value("kind", ""));
            }
            for (const auto& c : o.value("components", json::array())) kinds.push_back(c.value("type", ""));
            return std::any_of(kinds.begin(), kinds.end(), [](const std::string& k) {
                return k == "button" || k == "toggle" || k == "slider" || k == "Button" || k == "Toggle" || k == "Slider";
            });
        };
        for (const auto& [name, node] : nodes) {
            if (!isControl(*node.object)) continue;
            const json* rect = rectOf(*node.object);
            ASSERT_NE(rect, nullptr) << name;
            // Local to the nearest ancestor with a UI rectangle; a world canvas is not on the screen.
            float bottom = (*rect)[1].get<float>();
            bool world = false;
            for (std::string up = name; !up.empty() && nodes.count(up) != 0; up = nodes.at(up).parent) {
                const json& o = *nodes.at(up).object;
                if (const json* canvas = ComponentOf(o, "Canvas")) world = world || canvas->value("renderMode", "") == "world";
                if (up != name) {
                    if (const json* r = rectOf(o)) bottom += (*r)[1].get<float>();
                }
            }
            if (world) continue;
            ++controls;
            EXPECT_GE(bottom, kBannerStrip) << name;
        }
    }
    EXPECT_GT(controls, 0);
}
