/*
 * Keeps named callbacks in the order they were added and runs them with failures contained.
 * Running does not empty the list, so another RunAll calls them again.
 */
#include "engine/FirstSceneLoaders.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/Console.h"

namespace engine {

namespace {

struct Loader {
    std::string name;
    std::function<void()> run;
};

std::vector<Loader>& All() {
    static std::vector<Loader> loaders;
    return loaders;
}

}  // namespace

void FirstSceneLoaders::Add(const std::string& name, std::function<void()> loader) {
    // A linear search over a vector keeps the first-added order, which a map sorted by name would
    // lose.
    for (Loader& existing : All()) {
        if (existing.name == name) {
            existing.run = std::move(loader);
            return;
        }
    }
    All().push_back(Loader{name, std::move(loader)});
}

void FirstSceneLoaders::RunAll() {
    // A copy, so that a loader which adds another one cannot invalidate the walk.
    const std::vector<Loader> loaders = All();
    for (const Loader& loader : loaders) {
        // An empty function keeps its place but is skipped; calling it would throw and be logged
        // as a failure.
        if (!loader.run) continue;
        try {
            loader.run();
        } catch (const std::exception& e) {
            Console::Error("The first-scene loader " + loader.name + " failed: " + e.what());
        } catch (...) {
            Console::Error("The first-scene loader " + loader.name + " failed");
        }
    }
}

void FirstSceneLoaders::ResetForTests() { All().clear(); }

}  // namespace engine
