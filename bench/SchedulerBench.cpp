// Frame cost of many pending routines and tasks, and of a static event raise.
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace engine;

namespace {

constexpr int kRoutines = 10000;
constexpr double kStep = 1.0 / 60.0;

Routine SleepsLong() {
    for (;;) co_await WaitForSeconds(1e6);
}

Routine WaitsOnFlag(const bool* flag) {
    for (;;) co_await WaitUntil([flag] { return *flag; });
}

Routine EveryFrame(long* counter) {
    for (;;) {
        co_await NextFrame{};
        ++*counter;
    }
}

Task<void> DelaysLong() { co_await Delay(1e6); }

template <typename Setup>
void RunFrames(benchmark::State& state, Setup&& setup) {
    VirtualClock clock;
    Application app(clock);
    RoutineOwner owner;
    setup(owner);
    app.RunFrames(2, kStep);  // settle: first checks and allocations out of the way
    for (auto _ : state) {
        clock.Advance(kStep);
        app.RunFrame();
    }
    state.counters["pending"] = static_cast<double>(kRoutines);
}

}  // namespace

// The target case: routines asleep on timed waits cost nothing until they are due.
static void BM_Frame_10000IdleTimedRoutines(benchmark::State& state) {
    RunFrames(state, [](RoutineOwner& owner) {
        for (int i = 0; i < kRoutines; ++i) StartRoutine(owner, SleepsLong());
    });
}
BENCHMARK(BM_Frame_10000IdleTimedRoutines)->Unit(benchmark::kMicrosecond);

// Wait-until has to ask every predicate every frame.
static void BM_Frame_10000WaitUntilRoutines(benchmark::State& state) {
    static bool never = false;
    RunFrames(state, [](RoutineOwner& owner) {
        for (int i = 0; i < kRoutines; ++i) StartRoutine(owner, WaitsOnFlag(&never));
    });
}
BENCHMARK(BM_Frame_10000WaitUntilRoutines)->Unit(benchmark::kMicrosecond);

static void BM_Frame_10000IdleDelayTasks(benchmark::State& state) {
    std::vector<Task<void>> tasks;
    RunFrames(state, [&tasks](RoutineOwner&) {
        for (int i = 0; i < kRoutines; ++i) tasks.push_back(DelaysLong());
    });
}
BENCHMARK(BM_Frame_10000IdleDelayTasks)->Unit(benchmark::kMicrosecond);

// Not idle: every routine resumes and suspends again each frame.
static void BM_Frame_10000RoutinesResumedEveryFrame(benchmark::State& state) {
    long counter = 0;
    RunFrames(state, [&counter](RoutineOwner& owner) {
        for (int i = 0; i < kRoutines; ++i) StartRoutine(owner, EveryFrame(&counter));
    });
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_Frame_10000RoutinesResumedEveryFrame)->Unit(benchmark::kMicrosecond);

static void BM_StaticEventRaise_100Handlers(benchmark::State& state) {
    StaticEvent<int> event;
    long sum = 0;
    for (int i = 0; i < 100; ++i) event.Add([&sum](int v) { sum += v; });
    for (auto _ : state) {
        event.Raise(1);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StaticEventRaise_100Handlers);
