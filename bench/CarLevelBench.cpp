// The first level scene run headless as the game runs it: one frame of a car being
// tapped along (target under 50 us), and ten simulated minutes of play from boot to
// shutdown (target under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Scripts/CarLevelManager.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr int kFramesPerTap = 90;  // a tap every 1.5 s keeps the car pushing and drifting

// A booted Level1 whose car has its first nitro, so taps drive it.
struct Level1Run {
    testsupport::TempDir data{"carlevel-bench"};
    engine::VirtualClock clock;
    std::unique_ptr<front::GameSession> session;
    long long frame = 0;

    bool Boot() {
        session = std::make_unique<front::GameSession>(
            clock, front::BootOptions{front::GameSession::DefaultAssetsDir(), data.path(), 1});
        if (!session->Boot()) return false;
        // The start-up scenes move on to the stored level within a few frames.
        for (int i = 0; i < 10 && engine::SceneManager::Instance().Find("Car1") == nullptr; ++i) Frame();
        engine::GameObject* car = engine::SceneManager::Instance().Find("Car1");
        if (car == nullptr) return false;
        car->GetComponent<CarLevelManager>()->SetNitroLevel(1);
        return true;
    }
    void Frame() {
        if (frame++ % kFramesPerTap == 0) engine::Input::Tap({540, 1300});
        clock.Advance(kStep);
        session->app().RunFrame();
    }
    ~Level1Run() {
        if (session) session->Shutdown();
    }
};

void BM_Level1Frame(benchmark::State& state) {
    Level1Run run;
    if (!run.Boot()) {
        state.SkipWithError("Level1 did not boot");
        return;
    }
    for (int i = 0; i < 600; ++i) run.Frame();  // past start-up into steady play
    for (auto _ : state) run.Frame();
    state.counters["frames"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_Level1Frame)->Unit(benchmark::kMicrosecond);

void BM_Level1TenMinutes(benchmark::State& state) {
    constexpr int kFrames = static_cast<int>(10 * 60 / kStep);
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
