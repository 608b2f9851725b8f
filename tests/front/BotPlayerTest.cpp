// The automatic player of headless runs: it plays the shipped first level of a fresh
// install to the finish through the pointer alone, goes on through the next button,
// stops after the level it was asked for, and fails a level it cannot finish within 30
// simulated minutes. Short levels of the test's own make the flow fast to run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/Sliderui.h"
#include "Scripts/Upgrader.h"
#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "front/headless/HeadlessDriver.h"
#include "support/RemoteConfigFiles.h"
#include "support/SdkState.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using engine::SceneManager;
using nlohmann::json;

namespace {

// The simulated seconds of each "Level N completed in S s" line, in order, with N.
std::vector<std::pair<int, double>> Completions(const std::string& out) {
    std::vector<std::pair<int, double>> found;
    const std::regex line(R"(^Level (\d+) completed in (\d+\.\d) s$)");
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) found.emplace_back(std::stoi(m[1]), std::stod(m[2]));
    }
    return found;
}

double SimulatedSeconds(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(headless run: (\d+\.\d+) s simulated)"))) return -1;
    return std::stod(m[1]);
}

// What the game reports to the SDK core: the bodies of the analytics events and money
// transactions, in order.
class Reports {
public:
    Reports() {
        token_ = QuorvaneCore::OnRequestQueued.Add([this](const QuorvaneRequest& r) {
            sent.emplace_back(r.url, json::parse(r.data, nullptr, false));
        });
    }
    ~Reports() { QuorvaneCore::OnRequestQueued.Remove(token_); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    // The string values of one key over the "upgrade" events that carry it.
    std::vector<std::string> Upgrades(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [url, body] : sent) {
            if (url != "/v3/event" || !body.is_object() || body.value("type", "") != "upgrade") continue;
            for (int i = 1; i <= 8; ++i) {
                const std::string k = "key_string" + std::to_string(i);
                if (body.contains(k) && body[k] == key) values.push_back(body["value_string" + std::to_string(i)]);
            }
        }
        return values;
    }
    // The analytics events of that type, and of those the values of one string parameter.
    int Events(const std::string& type) const { return static_cast<int>(StringValues(type, "").size()); }
    std::vector<std::string> StringValues(const std::string& type, const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [url, body] : sent) {
            if (url != "/v3/event" || !body.is_object() || body.value("type", "") != type) continue;
            std::string value;
            for (int i = 1; i <= 8; ++i) {
                const std::string k = "key_string" + std::to_string(i);
                if (!key.empty() && body.contains(k) && body[k] == key) value = body["value_string" + std::to_string(i)];
            }
            values.push_back(value);
        }
        return values;
    }
    int Transactions(const std::string& source) const {
        int n = 0;
        for (const auto& [url, body] : sent) n += url == "/v3/transaction" && body.value("source", "") == source;
        return n;
    }

    std::vector<std::pair<std::string, json>> sent;

private:
    std::uint64_t token_ = 0;
};

const std::vector<std::string> kCarPartKeys = {"car_nitro_level",  "car_wheels_level", "car_engine_level",
                                               "car_helper_level", "car_digger_level", "car_chain_level"};

// The counts of the bot's closing line in a traced run.
struct BotCounts {
    int taps = -1, purchases = -1, incomes = -1, merges = -1, drops = -1, declined = -1, watched = -1, closed = -1;
};
BotCounts CountsOf(const std::string& out) {
    BotCounts c;
    std::smatch m;
    if (std::regex_search(out, m,
                          std::regex(R"(bot: (\d+) taps, (\d+) items bought, (\d+) income upgrades, (\d+) merges, )"
                                     R"((\d+) drops on the car, (\d+) popups declined, (\d+) rewarded ads watched, )"
                                     R"((\d+) interstitials closed)"))) {
        c = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
             std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])};
    }
    return c;
}

// A level the car finishes once its parts add up to `finishLevel` (every level from 2
// on is a step of 5 units): a camera, the car on a short track, six docks, the buy and
// income buttons and the item template, and nothing else. The car has nitro models
// only, and the shop draws the first `types` of wheel, nitro, engine and roller.
json ShortLevel(int finishLevel, int types = 2) {
    const float finishZ = 5.0f * static_cast<float>(finishLevel);  // the car's front passes it at that level only
    json nitros = json::array(), nitroModels = json::array();
    for (int i = 0; i <= 4; ++i) {
        nitros.push_back("Nitro" + std::to_string(i));
        nitroModels.push_back({{"name", "Nitro" + std::to_string(i)}, {"active", i == 0}});
    }
    auto dock = [](int n, float x, float z) {
        const std::string id = "dock" + std::to_string(n);
        return json{{"name", "Dock" + std::to_string(n)},
                    {"tag", "Dock"},
                    {"layer", "Ignore Raycast"},
                    {"pos", {x, 0.1, z}},
                    {"collider", {{"box", {0, 0.4, 0, 2, 0.8, 2}}, {"trigger", true}}},
                    {"components", {{{"type", "DockScript"}, {"upgrader", "Item"}, {"dockNumber", id},
                                     {"dockNumber2", id + "Type"}}}}};
    };
    return json{
        {"objects",
         {{{"name", "Main Camera"},
           {"tag", "MainCamera"},
           {"pos", {0, 16, -22}},
           {"rot", {35, 0, 0}},
           {"components", {{{"type", "Camera"}, {"fieldOfView", 60}, {"farClipPlane", 300}}}}},
          {{"name", "Track"},
           {"children",
            {{{"name", "MinPos"}},
             {{"name", "MaxPos"}, {"pos", {0, 0, 5}}},
             {{"name", "Finish"},
              {"tag", "Finish"},
              {"pos", {0, 0, finishZ}},
              {"collider", {{"box", {0, 1, 0, 10, 2, 2}}, {"trigger", true}}}}}}},
          {{"name", "Car1"},
           {"tag", "Player"},
           {"layer", "car"},
           {"parent", "Track"},
           {"collider", {{"box", {0, 0.6, 0, 1.8, 1.2, 3.4}}, {"kinematic", true}}},
           {"components",
            {{{"type", "CarLevelManager"}, {"nitros", nitros}, {"minPos", "MinPos"}, {"maxPos", "MaxPos"},
              {"clickerArea", {"mergeArea"}}},
             {{"type", "CarPositionerScript"}, {"minTarget", "MinPos"}, {"maxTarget", "MaxPos"}, {"goBackSpeed", 4},
              {"goForwardSpeed", 20}, {"cooldTimeRef", 1.5}, {"clickerArea", {"mergeArea"}}}}},
           {"children", nitroModels}},
          {{"name", "MergePlatform"},
           {"pos", {0, 0, -6}},
           {"children",
            {{{"name", "MergeArea"}, {"layer", "mergeArea"}, {"collider", {{"box", {0, 0, 0, 10, 0.2, 6}}}}},
             dock(1, -3, 1.5),
             dock(2, 0, 1.5),
             dock(3, 3, 1.5),
             dock(4, -3, -1.5),
             dock(5, 0, -1.5),
             dock(6, 3, -1.5)}}},
          {{"name", "GameController"},
           {"components",
            {{{"type", "GameplayController"}, {"firstDock", "Dock1"}, {"spawnerButton", "BuyButton"},
              {"upgraderPrefab", "Item"}, {"incomebtn", "IncomeButton"}}}}},
          {{"name", "LevelCanvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {{{"name", "BuyButton"},
              {"ui",
               {{"kind", "button"},
                {"rect", {60, 60, 460, 190}},
                {"onClick", {{{"target", "GameController"}, {"call", "GameplayController.SpawnUpgrader"}}}}}}},
             {{"name", "IncomeButton"},
              {"ui",
               {{"kind", "button"},
                {"rect", {560, 60, 460, 190}},
                {"onClick", {{{"target", "IncomeButton"}, {"call", "IncomeButton.SetIncome"}}}}}},
              {"components", {{{"type", "IncomeButton"}}}}}}}}}},
        {"templates",
         {{"Item",
           {{"tag", "Upgrader"},
            {"layer", "upgrader"},
            {"collider", {{"box", {0, 0.4, 0, 1.6, 0.8, 1.6}}, {"trigger", true}}},
            {"components",
             {{{"type", "Upgrader"}, {"getPosSpeed", 25}, {"mask", {"mergeArea"}}, {"maskForCar", {"car"}},
               {"upgradertypeCount", types}}}}}}}}};
}

// The level flow as the build has it: the SDK and the manager in the first scene, two
// scenes standing for the other start-up scene and the map, then the levels from build
// index 3.
json ManagerScene() {
    return json{
        {"objects",
         {{{"name", "QuorvaneSDK"}, {"components", {{{"type", "QuorvaneCore"}}}}},
          {{"name", "GameManager"},
           {"components",
            {{{"type", "GameManager"}, {"successMenu", "SuccessMenu"}, {"nextButton", "NextButton"}, {"loopAfter", 2}},
             {{"type", "Canvas"}, {"sortOrder", 20}}}},
           {"children",
            {{{"name", "SuccessMenu"},
              {"active", false},
              {"ui", {{"kind", "panel"}, {"rect", {90, 560, 900, 820}}}},
              {"children",
               {{{"name", "NextButton"},
                 {"ui",
                  {{"kind", "button"},
                   {"rect", {250, 80, 400, 170}},
                   {"onClick", {{{"target", "GameManager"}, {"call", "GameManager.LoadReachedLevel"}}}}}}}}}}}}}}}};
}

// Every item free, so a level never waits for money.
json FreeItems() {
    std::string costs = "0";
    for (int i = 0; i < 60; ++i) costs += ",0";
    return json{{"tag", "T"}, {"data", {{"keys", {"costs"}}, {"values", {costs}}}}};
}

class ShortLevels : public ::testing::Test {
protected:
    // Writes the build with one level scene per entry (the car level that finishes it).
    void WriteBuild(const std::vector<int>& finishLevels, int types = 2) {
        json scenes = json::array();
        auto write = [&](const std::string& name, const json& scene) {
            std::ofstream(assets_.path() / (name + ".json")) << scene.dump();
            scenes.push_back(name + ".json");
        };
        write("Manager", ManagerScene());
        write("Startup", json{{"objects", json::array()}});
        write("Map", json{{"objects", json::array()}});
        for (std::size_t i = 0; i < finishLevels.size(); ++i) write("Short" + std::to_string(i + 1), ShortLevel(finishLevels[i], types));
        std::ofstream(assets_.path() / "build.json") << json{{"scenes", scenes}}.dump();
        std::ofstream(assets_.path() / "remote.json") << FreeItems().dump();
        options_.boot.assetsDir = assets_.path();
        options_.boot.dataDir = data_.path();
        options_.boot.remoteConfigFile = assets_.path() / "remote.json";
        options_.boot.settingsFile = front::GameSession::DefaultAssetsDir() / "settings.json";
        options_.bot = true;
    }

    testsupport::ScopedSdkReset sdk_;
    testsupport::TempDir assets_{"bot-assets"};
    testsupport::TempDir data_{"bot-data"};
    front::HeadlessOptions options_;
    std::ostringstream out_, err_;
};

#ifdef CARMERGE_GAME_BINARY
struct Process {
    int exitCode = -1;
    std::string out, err;
};

// Runs the game program with the arguments (each quoted for the shell).
Process RunGame(const std::vector<std::string>& args) {
    testsupport::TempDir dir("bot-game");
    std::string command = std::string("'") + CARMERGE_GAME_BINARY + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " >'" + (dir.path() / "out").string() + "' 2>'" + (dir.path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    Process p;
    p.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto read = [&](const char* name) {
        std::ifstream in(dir.path() / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    p.out = read("out");
    p.err = read("err");
    return p;
}
#endif

}  // namespace

TEST(BotPlayer, PlaysTheFirstLevelOfAFreshInstallToTheFinish) {
    testsupport::ScopedSdkReset sdk;
    testsupport::TempDir data{"bot-level1"};
    front::HeadlessOptions options;
    options.boot = {front::GameSession::DefaultAssetsDir(), data.path(), 1};
    options.bot = true;
    options.untilLevel = 1;
    // Stops a broken run long before the level's own 30 minutes.
    options.levelTimeLimit = 20 * 60;

    struct Seen {
        int firstLevelScene = -1;
        int nitro = 0;
        double successShownAt = -1;
    } seen;
    Reports reports;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    driver.onBoot = [&](front::GameSession& session) {
        session.app().AddHook(engine::FramePhase::LateUpdate, [&seen] {
            auto& scenes = SceneManager::Instance();
            if (seen.firstLevelScene < 0 && scenes.FindObjectOfType<CarLevelManager>() != nullptr) {
                seen.firstLevelScene = scenes.activeSceneBuildIndex();
            }
            if (auto* car = scenes.FindObjectOfType<CarLevelManager>()) seen.nitro = std::max(seen.nitro, car->nitroLevel);
            auto* manager = scenes.FindObjectOfType<GameManager>();
            if (seen.successShownAt < 0 && manager != nullptr && manager->successMenu &&
                manager->successMenu->activeInHierarchy()) {
                seen.successShownAt = engine::Application::Current()->time();
            }
        });
    };
    ASSERT_EQ(driver.Run(), 0) << out.str() << err.str();

    const auto completions = Completions(out.str());
    ASSERT_EQ(completions.size(), 1u) << out.str();
    EXPECT_EQ(completions[0].first, 1);
    // A player tapping five times a second and buying what it can finishes the first
    // level in a few minutes of game time.
    EXPECT_GT(completions[0].second, 10.0);
    EXPECT_LT(completions[0].second, 15 * 60.0);
    // The run stops at the completion: it does not wait for the next level.
    EXPECT_NEAR(SimulatedSeconds(out.str()), seen.successShownAt, 0.1) << out.str();
    EXPECT_EQ(seen.firstLevelScene, GameManager::kFirstLevelScene);
    EXPECT_GE(seen.nitro, 1);
    // All through the pointer: items bought and income bought with the buttons, items
    // dropped on the car.
    EXPECT_GT(reports.Transactions("get_new_item"), 2);
    EXPECT_GT(reports.Transactions("upgrade_income"), 0);
    EXPECT_FALSE(reports.Upgrades("car_nitro_level").empty());
    // With no remote configuration the interstitials come back to back: the bot waits
    // out each one's countdown, closes it and plays on.
    EXPECT_GT(reports.Events("ad_placement_interstitial_ad_closed"), 10);

    PlayerPrefs::Open(data.path() / "prefs.db");
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber", 1), 2);
    EXPECT_GT(PlayerPrefs::GetInt("SpawnNumber", 0), 1);  // it bought, not only the free item
    PlayerPrefs::Close();
}

// Twelve levels from a fresh install with the sample configuration's ads: every level of
// the build, then the second pass, which starts again after the tutorial level.
TEST(BotPlayer, FinishesTwelveLevelsInARowAndTheLevelsWrapAfterTheLast) {
    testsupport::ScopedSdkReset sdk;
    testsupport::TempDir data{"bot-all-levels"};
    constexpr int levelScenes = 6;  // the level scenes of assets/build.json
    constexpr int levels = 12;
    front::HeadlessOptions options;
    options.boot = {front::GameSession::DefaultAssetsDir(), data.path(), 1};
    options.boot.remoteConfigFile = testsupport::SampleRemoteConfig();
    options.bot = true;
    options.untilLevel = levels;
    Reports reports;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    // The finish takes the nitro back to 0 and an idle car earns nothing: each level's car
    // must be set off soon after the level starts, from a spare nitro item left in the
    // docks or one bought (with money, or with an ad when the money is short).
    struct LevelStart {
        int scene = -1;
        double at = 0, setOffAt = -1;
    };
    std::vector<LevelStart> starts;
    driver.onBoot = [&](front::GameSession& session) {
        session.app().AddHook(engine::FramePhase::LateUpdate, [&starts] {
            auto& scenes = SceneManager::Instance();
            auto* car = scenes.FindObjectOfType<CarLevelManager>();
            if (car == nullptr) return;
            const double now = engine::Application::Current()->time();
            if (starts.empty() || starts.back().scene != scenes.activeSceneBuildIndex()) {
                starts.push_back({scenes.activeSceneBuildIndex(), now});
            }
            if (starts.back().setOffAt < 0 && car->nitroLevel > 0) starts.back().setOffAt = now;
        });
    };
    ASSERT_EQ(driver.Run(), 0) << out.str() << err.str();

    const auto completions = Completions(out.str());
    ASSERT_EQ(completions.size(), static_cast<std::size_t>(levels)) << out.str();
    for (std::size_t i = 0; i < completions.size(); ++i) {
        EXPECT_EQ(completions[i].first, static_cast<int>(i) + 1);
        // Under the 30 minutes that fail a level, with room for another seed.
        EXPECT_LT(completions[i].second, 25 * 60.0) << "level " << completions[i].first;
    }
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
        const int wrapped = i < levelScenes ? i : 1 + (i - levelScenes) % (levelScenes - 1);
        EXPECT_EQ(starts[static_cast<std::size_t>(i)].scene, GameManager::kFirstLevelScene + wrapped) << "level " << i + 1;
    }
    for (const LevelStart& start : starts) {
        EXPECT_GE(start.setOffAt, start.at) << "scene " << start.scene;
        EXPECT_LT(start.setOffAt - start.at, 60) << "scene " << start.scene;
    }
    // It took the offers: items bought with ads, and the end-level multiplier.
    const std::vector<std::string> rewarded = reports.StringValues("rw_successful", "source");
    for (const char* source : {"get_item", "endlevel_money_multiplier"}) {
        EXPECT_NE(std::find(rewarded.begin(), rewarded.end(), source), rewarded.end()) << source;
    }
    PlayerPrefs::Open(data.path() / "prefs.db");
    EXPECT_EQ(PlayerPrefs::GetInt("fakeLevelNumber", 1), levels + 1);
    // After the last level the first one after the tutorial came again: the second pass
    // plays scenes 4 to 8 and then 4 once more.
    EXPECT_EQ(PlayerPrefs::GetInt("reachedLevel", 0), GameManager::kFirstLevelScene + 2);
    PlayerPrefs::Close();
}

TEST_F(ShortLevels, TheNextButtonLeadsOnAndEveryLevelOfTheBuildIsPlayedOnce) {
    WriteBuild({2, 3});
    std::vector<std::pair<int, double>> loads;  // build index, time
    double successShownAt = -1;
    const auto token = SceneManager::Instance().sceneLoaded.Add([&](const std::string&, int index) {
        loads.emplace_back(index, engine::Application::Current()->time());
    });
    front::HeadlessDriver driver(options_, out_, err_);
    driver.onBoot = [&](front::GameSession& session) {
        session.app().AddHook(engine::FramePhase::LateUpdate, [&] {
            auto* manager = SceneManager::Instance().FindObjectOfType<GameManager>();
            if (successShownAt < 0 && manager != nullptr && manager->successMenu->activeInHierarchy()) {
                successShownAt = engine::Application::Current()->time();
            }
        });
    };
    const int rc = driver.Run();
    SceneManager::Instance().sceneLoaded.Remove(token);
    ASSERT_EQ(rc, 0) << out_.str() << err_.str();

    // No level named: the two level scenes of the build, each once.
    const auto completions = Completions(out_.str());
    ASSERT_EQ(completions.size(), 2u) << out_.str();
    EXPECT_EQ(completions[0].first, 1);
    EXPECT_EQ(completions[1].first, 2);
    EXPECT_EQ(out_.str().rfind("Level 1 completed in", 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find("headless run: "), std::string::npos);
    EXPECT_TRUE(err_.str().empty()) << err_.str();

    // The second level was reached through the next button, which shows 3 s after the
    // success menu: its time counts from its own scene's start.
    ASSERT_GE(loads.size(), 3u);
    EXPECT_EQ(loads.back().first, GameManager::kFirstLevelScene + 1);
    const double secondStart = loads.back().second;
    EXPECT_GE(secondStart, successShownAt + GameManager::kNextButtonDelaySeconds);
    EXPECT_LT(secondStart, successShownAt + GameManager::kNextButtonDelaySeconds + 0.5);
    EXPECT_NEAR(SimulatedSeconds(out_.str()), secondStart + completions[1].second, 0.1) << out_.str();
}

TEST_F(ShortLevels, EveryDropRaisesAPartAndAPartTheCarHasNoModelsForIsNeverFed) {
    // Four part kinds in the shop, a car without roller models, and no finish in reach.
    WriteBuild({40}, 4);
    options_.seconds = 150;
    options_.trace = true;
    Reports reports;
    front::HeadlessDriver driver(options_, out_, err_);
    ASSERT_EQ(driver.Run(), 0) << err_.str();

    const BotCounts counts = CountsOf(out_.str());
    ASSERT_GT(counts.drops, 0) << out_.str();
    EXPECT_GT(counts.merges, 0);
    EXPECT_GT(counts.purchases, counts.merges);
    // About five taps a second, fewer while a drag holds the finger.
    EXPECT_GT(counts.taps, 150 * 4);
    EXPECT_LE(counts.taps, 150 * 5 + 1);

    // The car took every item the bot dropped (one event each), and each raised its part.
    std::size_t taken = 0;
    for (const auto& key : kCarPartKeys) {
        const auto levels = reports.Upgrades(key);
        taken += levels.size();
        for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_GT(std::stoi(levels[i]), std::stoi(levels[i - 1])) << key;
    }
    EXPECT_EQ(taken, static_cast<std::size_t>(counts.drops));
    EXPECT_TRUE(reports.Upgrades("car_helper_level").empty());
    // The engine, which needs no models, went all the way up; rollers piled up unused.
    const auto engines = reports.Upgrades("car_engine_level");
    ASSERT_FALSE(engines.empty());
    EXPECT_EQ(engines.back(), "4") << out_.str();
    EXPECT_FALSE(reports.Upgrades("roller").empty()) << "no two rollers were merged";
}

TEST_F(ShortLevels, UntilLevelStopsAfterThatLevelAndALevelDoneBeforeIsSaidSo) {
    WriteBuild({2, 2, 2});
    options_.untilLevel = 2;
    {
        front::HeadlessDriver driver(options_, out_, err_);
        ASSERT_EQ(driver.Run(), 0) << out_.str() << err_.str();
    }
    const auto completions = Completions(out_.str());
    ASSERT_EQ(completions.size(), 2u) << out_.str();
    EXPECT_EQ(completions[1].first, 2);

    // The same data again: level 2 is behind it, so nothing is played.
    std::ostringstream again, againErr;
    front::HeadlessDriver driver(options_, again, againErr);
    ASSERT_EQ(driver.Run(), 0) << againErr.str();
    EXPECT_EQ(again.str().rfind("Level 2 was already completed (the stored level is 3)\n", 0), 0u) << again.str();
    EXPECT_TRUE(Completions(again.str()).empty());
}

TEST_F(ShortLevels, ALevelNotFinishedWithinThirtySimulatedMinutesFailsNamingIt) {
    // The second level's finish lies beyond any car the items can build.
    WriteBuild({2, 40});
    options_.step = 1.0 / 30;  // the game is the same at 30 frames a second, and the half hour runs faster
    front::HeadlessDriver driver(options_, out_, err_);
    EXPECT_EQ(driver.Run(), 1) << out_.str();
    const auto completions = Completions(out_.str());
    ASSERT_EQ(completions.size(), 1u) << out_.str();
    EXPECT_EQ(err_.str(), "game: level 2 was not completed within 30 simulated minutes\n");
    // Measured on the virtual clock from the second level's start.
    const double simulated = SimulatedSeconds(out_.str());
    EXPECT_GT(simulated, completions[0].second + GameManager::kNextButtonDelaySeconds + 30 * 60 - 0.1);
    EXPECT_LT(simulated, completions[0].second + GameManager::kNextButtonDelaySeconds + 30 * 60 + 1);
}

#ifdef CARMERGE_GAME_BINARY
TEST_F(ShortLevels, TheProgramTakesTheBotOptionsAndRefusesBadOnesWithExitCodeTwo) {
    WriteBuild({2});
    const std::string assets = assets_.path().string(), data = data_.path().string();
    const Process played = RunGame({"--headless", "--bot", "--until-level", "1", "--assets", assets, "--data-dir", data,
                                    "--remote-config", options_.boot.remoteConfigFile.string(), "--settings",
                                    options_.boot.settingsFile.string()});
    EXPECT_EQ(played.exitCode, 0) << played.err;
    ASSERT_EQ(Completions(played.out).size(), 1u) << played.out;

    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--headless", "--until-level", "2"}, "--until-level needs --bot"},
        {{"--bot"}, "--bot goes with --headless or --screenshot"},
        {{"--headless", "--bot", "--until-level", "0"}, "--until-level takes a level number"},
        {{"--headless", "--bot", "--until-level", "two"}, "--until-level takes a level number"},
        {{"--headless", "--bot", "--until-level", "1.5"}, "--until-level takes a level number"},
        {{"--headless", "--bot", "--until-level"}, "option --until-level needs a value"},
        {{"--headless", "--bot", "--script", assets + "/build.json"}, "--bot and --script do not go together"},
    };
    for (const auto& [args, message] : bad) {
        // The options under test last, so a missing value stays missing.
        std::vector<std::string> full = {"--assets", assets, "--data-dir", data};
        full.insert(full.end(), args.begin(), args.end());
        const Process refused = RunGame(full);
        EXPECT_EQ(refused.exitCode, 2) << message;
        EXPECT_EQ(refused.err.rfind("game: " + message, 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find("usage: game"), std::string::npos) << message;
    }
}
#endif

#ifdef CARMERGE_GAME_BINARY
TEST(Relaunch, ANewProcessOnTheSameDataRestoresMoneyDocksPartsAndPassedBarriers) {
    testsupport::ScopedSdkReset sdk;
    testsupport::TempDir data{"relaunch-process"};
    // A minute of play by the program itself, with the sample's ads and boosts: past the
    // first barrier, items standing, the level not yet finished (which would clear it).
    const Process played = RunGame({"--headless", "--bot", "--seconds", "60", "--data-dir", data.path().string(),
                                    "--remote-config", testsupport::SampleRemoteConfig().string()});
    ASSERT_EQ(played.exitCode, 0) << played.err;

    PlayerPrefs::Open(data.path() / "prefs.db");
    const float money = PlayerPrefs::GetFloat("money", 0);
    const int nitro = PlayerPrefs::GetInt("Car1nitrolevel", 0);
    const int wheel = PlayerPrefs::GetInt("Car1wheelLevel", 1);
    const std::string passed = PlayerPrefs::GetString("Level1_DiggerBarrier1passed", "false");
    std::vector<std::string> stored;  // "dockN:type" of the docks that hold an item
    for (int d = 1; d <= 6; ++d) {
        const std::string key = "dock" + std::to_string(d);
        if (PlayerPrefs::GetInt(key, 0) > 0) stored.push_back(key + ":" + PlayerPrefs::GetString(key + "Type", ""));
    }
    PlayerPrefs::Close();
    ASSERT_EQ(passed, "true");
    ASSERT_GT(nitro, 0);
    ASSERT_FALSE(stored.empty());

    engine::VirtualClock clock;
    front::GameSession session{clock, {front::GameSession::DefaultAssetsDir(), data.path(), 1}};
    ASSERT_TRUE(session.Boot());
    session.app().RunFor(GameManager::kSplashSeconds);
    auto& scenes = SceneManager::Instance();
    ASSERT_EQ(scenes.activeSceneName(), "Level1");
    auto* car = scenes.Find("Car1")->GetComponent<CarLevelManager>();
    EXPECT_EQ(car->nitroLevel, nitro);
    EXPECT_EQ(car->wheelLevel, wheel);
    EXPECT_GE(PlayerPrefs::GetFloat("money", 0), money);  // the car earns again at once
    EXPECT_EQ(scenes.Find("DiggerBarrier1"), nullptr);   // passed: hidden from the start
    std::vector<std::string> restored;
    for (Upgrader* item : scenes.FindObjectsOfType<Upgrader>()) {
        if (item->targetDock) restored.push_back(item->targetDock->dockNumber + ":" + item->typeString);
    }
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, stored);
    session.Shutdown();
}
#endif

namespace {

// The sources of the "rw_successful" events the game sent, in order.
std::vector<std::string> RewardSources(const Reports& reports) {
    std::vector<std::string> sources;
    for (const auto& [url, body] : reports.sent) {
        if (url != "/v3/event" || !body.is_object() || body.value("type", "") != "rw_successful") continue;
        for (int i = 1; i <= 8; ++i) {
            const std::string k = "key_string" + std::to_string(i);
            if (body.contains(k) && body[k] == "source") sources.push_back(body["value_string" + std::to_string(i)]);
        }
    }
    return sources;
}

}  // namespace

TEST(BotPlayer, WithTheSampleConfigurationItTakesTheBoostsAndAQuestionUpgradeAndWatchesTheirAdsOut) {
    testsupport::ScopedSdkReset sdk;
    testsupport::TempDir data{"bot-boosts"};
    front::HeadlessOptions options;
    options.boot = {front::GameSession::DefaultAssetsDir(), data.path(), 1};
    options.boot.remoteConfigFile = testsupport::SampleRemoteConfig();
    options.bot = true;
    options.untilLevel = 1;
    options.trace = true;
    options.levelTimeLimit = 20 * 60;
    Reports reports;
    std::ostringstream out, err;
    front::HeadlessDriver driver(options, out, err);
    struct Seen {
        bool barRan = false;
    } seen;
    driver.onBoot = [&seen](front::GameSession& session) {
        session.app().AddHook(engine::FramePhase::LateUpdate, [&seen] {
            auto& scenes = SceneManager::Instance();
            for (const char* name : {"AutoTapButtonBar", "IncomeMultiplierButtonBar"}) {
                engine::GameObject* bar = scenes.Find(name);
                auto* countdown = bar != nullptr ? bar->GetComponent<Sliderui>() : nullptr;
                if (countdown != nullptr && countdown->currentDuration > 0 &&
                    countdown->currentDuration < countdown->duration) {
                    seen.barRan = true;
                }
            }
        });
    };
    ASSERT_EQ(driver.Run(), 0) << out.str() << err.str();
    const std::string trace = out.str();
    ASSERT_NE(trace.find("bot completed level 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("bot taps the boost AutoTapButton"), std::string::npos);
    EXPECT_NE(trace.find("bot taps the boost IncomeMultiplierButton"), std::string::npos);
    EXPECT_NE(trace.find("bot taps watch on QuestionPopup (nitro upgrade)"), std::string::npos);
    EXPECT_NE(trace.find("bot taps close on the rewarded ad"), std::string::npos);
    const std::vector<std::string> sources = RewardSources(reports);
    for (const char* source : {"auto_tap", "income_multiplier", "nitro_upgrade_popup"}) {
        EXPECT_NE(std::find(sources.begin(), sources.end(), source), sources.end()) << source;
    }
    EXPECT_TRUE(seen.barRan);
    // Every ad was watched to its end: none was skipped.
    EXPECT_EQ(trace.find("rw_skipped"), std::string::npos);
}
