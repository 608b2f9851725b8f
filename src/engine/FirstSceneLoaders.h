#pragma once

#include <functional>
#include <string>

namespace engine {

// Work that belongs between the first scene's load and the first start of its objects:
// the SDK's bridges register with the core object that scene holds, and the core takes
// them when it starts. The front end runs the loaders right after it loads the first
// scene (its objects are awake, none has started). Main thread only.
class FirstSceneLoaders {
public:
    // Loaders run in the order their names were first added. Adding a name again
    // replaces its loader in place, so a second boot in one process (a relaunch, a
    // test) registers nothing twice.
    static void Add(const std::string& name, std::function<void()> loader);
    // Runs every loader once, in order. A loader that throws is logged and the rest
    // still run.
    static void RunAll();

    // Test only: no loaders.
    static void ResetForTests();
};

}  // namespace engine
