// The first level with a full merge area: one frame of play while the car earns by
// taps and by the income tick and floating texts rise (target under 60 us), and the
// price and button refresh that every money change runs (target under 2 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "LevelRun.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

namespace {

constexpr int kFramesPerTap = 20;  // three taps a second: floating texts keep coming

struct FullDocksRun : bench::LevelRun {
    FullDocksRun() : LevelRun("economy-bench", kFramesPerTap) {}
    bool Boot() {
        if (!BootToLevel()) return false;
        // Six standing items and a car that has been set off.
        for (int d = 1; d <= 6; ++d) {
            engine::PlayerPrefs::SetInt("dock" + std::to_string(d), 1 + d % 3);
            engine::PlayerPrefs::SetString("dock" + std::to_string(d) + "Type", d % 2 == 0 ? "wheel" : "engine");
        }
        engine::PlayerPrefs::SetInt("Car1nitrolevel", 1);
        engine::PlayerPrefs::SetInt("SpawnNumber", 12);
        // The first level again, now with the stored items.
        if (!engine::SceneManager::Instance().LoadSceneImmediate(GameManager::kFirstLevelScene)) return false;
        Frame();
        return HasCar();
    }
};

void BM_Level1FullDocksFrame(benchmark::State& state) {
    FullDocksRun run;
    if (!run.Boot()) {
        state.SkipWithError("Level1 did not boot");
        return;
    }
    for (int i = 0; i < 300; ++i) run.Frame();
    for (auto _ : state) run.Frame();
}
BENCHMARK(BM_Level1FullDocksFrame)->Unit(benchmark::kMicrosecond);

void BM_CheckSpawnable(benchmark::State& state) {
    FullDocksRun run;
    if (!run.Boot()) {
        state.SkipWithError("Level1 did not boot");
        return;
    }
    auto* controller = engine::SceneManager::Instance().Find("GameController")->GetComponent<GameplayController>();
    for (auto _ : state) controller->CheckSpawnable();
}
BENCHMARK(BM_CheckSpawnable)->Unit(benchmark::kMicrosecond);

}  // namespace
