// The first level scene run headless as the game runs it: one frame of a car being
// tapped along (target under 50 us), the same frame with the rivals and the
// best-distance marker switched on (within 2x of it; the marker stores the best distance
// in every frame in which the car gains ground), and ten simulated minutes of play from
// boot to shutdown (target under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "LevelRun.h"
#include "Scripts/CarLevelManager.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

namespace {

constexpr int kFramesPerTap = 90;  // a tap every 1.5 s keeps the car pushing and drifting

// A booted Level1 whose car has its first nitro, so taps drive it.
struct Level1Run : bench::LevelRun {
    Level1Run() : LevelRun("carlevel-bench", kFramesPerTap) {}
    bool Boot(bool rivals = false) {
        const auto sample = front::GameSession::DefaultAssetsDir() / "remote_config.json";
        if (!BootToLevel(rivals ? sample : std::filesystem::path{})) return false;
        engine::SceneManager::Instance().Find("Car1")->GetComponent<CarLevelManager>()->SetNitroLevel(1);
        return true;
    }
};

// Argument 1: the rivals and the marker on.
void BM_Level1Frame(benchmark::State& state) {
    Level1Run run;
    if (!run.Boot(state.range(0) != 0)) {
        state.SkipWithError("Level1 did not boot");
        return;
    }
    for (int i = 0; i < 600; ++i) run.Frame();  // past start-up into steady play
    for (auto _ : state) run.Frame();
    state.counters["frames"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_Level1Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Level1TenMinutes(benchmark::State& state) {
    constexpr int kFrames = static_cast<int>(10 * 60 / bench::LevelRun::kStep);
    for (auto _ : state) {
        Level1Run run;
        if (!run.Boot()) {
            state.SkipWithError("Level1 did not boot");
            return;
        }
        for (int i = 0; i < kFrames; ++i) run.Frame();
        benchmark::DoNotOptimize(engine::SceneManager::Instance().Find("Car1"));
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_Level1TenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
