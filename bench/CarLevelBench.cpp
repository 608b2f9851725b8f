// The level scenes run headless as the game runs them: one frame of a car being tapped
// along on each level of the build (target: the largest level's mean frame at most
// 50 us and within twice Level1's), the first level's frame with the rivals and the
// best-distance marker switched on (within 2x of it; the marker stores the best
// distance in every frame in which the car gains ground), ten simulated minutes of the
// first level from boot to shutdown (target under 2 s), and ten simulated minutes of the
// last level played by the automatic player (target: at least 300 times real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "LevelRun.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/GameManager.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "front/headless/BotPlayer.h"
#include "support/TempDir.h"

namespace {

constexpr int kFramesPerTap = 90;  // a tap every 1.5 s keeps the car pushing and drifting
constexpr int kTenMinutes = static_cast<int>(10 * 60 / bench::LevelRun::kStep);
// A level's frames cost what its state makes them cost (walls standing or fallen, the car
// held or running), so every run measures the same stretch of play: five minutes after
// the first ten seconds.
constexpr int kMeasuredFrames = static_cast<int>(5 * 60 / bench::LevelRun::kStep);

// A booted level whose car has its first nitro, so taps drive it.
struct TappedLevelRun : bench::LevelRun {
    TappedLevelRun() : LevelRun("carlevel-bench", kFramesPerTap) {}
    bool Boot(int buildIndex, bool rivals = false) {
        const auto sample = front::GameSession::DefaultAssetsDir() / "remote_config.json";
        if (!BootToScene(buildIndex, rivals ? sample : std::filesystem::path{})) return false;
        engine::SceneManager::Instance().Find("Car1")->GetComponent<CarLevelManager>()->SetNitroLevel(1);
        return true;
    }
};

// Argument 1: the rivals and the marker on.
void BM_LevelFrame(benchmark::State& state, int buildIndex) {
    TappedLevelRun run;
    if (!run.Boot(buildIndex, state.range(0) != 0)) {
        state.SkipWithError("the level did not boot");
        return;
    }
    for (int i = 0; i < 600; ++i) run.Frame();  // past start-up into steady play
    for (auto _ : state) run.Frame();
    state.counters["frames"] = static_cast<double>(state.iterations());
    state.counters["objects"] = static_cast<double>(engine::SceneManager::Instance().AllObjects().size());
}

// The level scenes of the build, as the game lists them.
std::vector<std::string> LevelSceneNames() {
    std::vector<std::string> names;
    std::ifstream in(front::GameSession::DefaultAssetsDir() / "build.json");
    const auto build = nlohmann::json::parse(in, nullptr, false);
    if (!build.is_object() || !build.contains("scenes") || !build["scenes"].is_array()) return names;
    const auto& scenes = build["scenes"];
    for (std::size_t i = GameManager::kFirstLevelScene; i < scenes.size(); ++i) {
        const auto& entry = scenes[i];
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) {
            names.push_back(entry["name"].get<std::string>());
        } else if (entry.is_object() && entry.contains("file") && entry["file"].is_string()) {
            names.push_back(std::filesystem::path(entry["file"].get<std::string>()).stem().string());
        } else if (entry.is_string()) {
            names.push_back(std::filesystem::path(entry.get<std::string>()).stem().string());
        } else {
            names.push_back("Scene" + std::to_string(i));
        }
    }
    return names;
}

// One frame benchmark per level scene, named after it (BM_Level1Frame, BM_Level2Frame...),
// so a level added to the build is measured without touching this file.
const bool kLevelFramesRegistered = [] {
    const auto names = LevelSceneNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int buildIndex = GameManager::kFirstLevelScene + static_cast<int>(i);
        auto* registered = benchmark::RegisterBenchmark(("BM_" + names[i] + "Frame").c_str(), BM_LevelFrame, buildIndex);
        registered->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);
        if (i == 0) registered->Arg(1);
    }
    return true;
}();

void BM_Level1TenMinutes(benchmark::State& state) {
    for (auto _ : state) {
        TappedLevelRun run;
        if (!run.Boot(GameManager::kFirstLevelScene)) {
            state.SkipWithError("Level1 did not boot");
            return;
        }
        for (int i = 0; i < kTenMinutes; ++i) run.Frame();
        benchmark::DoNotOptimize(engine::SceneManager::Instance().Find("Car1"));
    }
    state.counters["frames"] = kTenMinutes;
}
BENCHMARK(BM_Level1TenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The last level from a fresh store, played by the automatic player: it buys, merges,
// drops items on the car and breaks what stands on the track. Boot is not timed.
// Argument 1: with the sample remote configuration, as the game is shipped and played
// (interstitials spaced, boosts and offers taken); 0: with none, where every interstitial
// delay is 0 and the glue asks for one in every frame, even while one is showing.
void BM_LastLevelBotTenMinutes(benchmark::State& state) {
    const int lastLevel = GameManager::kFirstLevelScene + static_cast<int>(LevelSceneNames().size()) - 1;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::LevelRun run("lastlevel-bench", 0);
            const auto config = state.range(0) != 0
                                    ? front::GameSession::DefaultAssetsDir() / "remote_config.json"
                                    : std::filesystem::path{};
            if (!run.BootToScene(lastLevel, config)) {
                state.SkipWithError("the last level did not boot");
                return;
            }
            front::BotPlayer bot(*run.session);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kTenMinutes && !run.session->app().IsQuitting(); ++i) {
                bot.Step();
                run.Frame();
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["x_real_time"] = 600.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_LastLevelBotTenMinutes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
