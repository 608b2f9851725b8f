// Loading a wide scene: N objects in groups, half nested under their group's root and
// half naming it as their parent, each with a pose and a box. Every iteration replaces
// the scene loaded before, so the unload is counted too. The time must grow linearly
// with N (the fitted complexity), up to 20,000 objects.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "engine/Console.h"
#include "engine/SceneManager.h"
#include "support/TempDir.h"

namespace {

std::string WideScene(int objects) {
    constexpr int kGroupSize = 100;
    std::string text = R"({"objects": [)";
    const int groups = objects / kGroupSize;
    for (int g = 0; g < groups; ++g) {
        const std::string root = "Group" + std::to_string(g);
        if (g > 0) text += ",";
        text += R"({"name": ")" + root + R"(", "pos": [)" + std::to_string(g) + R"(, 0, 0], "children": [)";
        for (int k = 0; k < kGroupSize / 2; ++k) {
            if (k > 0) text += ",";
            text += R"({"name": ")" + root + "-" + std::to_string(k) + R"(", "pos": [0, 1, )" + std::to_string(k) + "]}";
        }
        text += "]}";
        for (int k = kGroupSize / 2; k < kGroupSize - 1; ++k) {
            text += R"(,{"name": ")" + root + "-" + std::to_string(k) + R"(", "parent": ")" + root +
                    R"(", "pos": [0, 2, )" + std::to_string(k) + R"(], "scale": [1, 2, 1]})";
        }
    }
    return text + "]}";
}

void BM_LoadWideScene(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    testsupport::TempDir dir("wide-scene-bench");
    std::ofstream(dir / "wide.json") << WideScene(objects);
    auto& scenes = engine::SceneManager::Instance();
    scenes.ResetForTests();
    scenes.SetBuild({{"wide", dir / "wide.json", 0}});
    for (auto _ : state) {
        if (!scenes.LoadSceneImmediate(0)) {
            state.SkipWithError("the scene was refused");
            break;
        }
    }
    state.counters["objects"] = static_cast<double>(scenes.AllObjects().size());
    state.SetComplexityN(objects);
    scenes.ResetForTests();
}
BENCHMARK(BM_LoadWideScene)->RangeMultiplier(2)->Range(2500, 20000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
