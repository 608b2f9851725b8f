#pragma once

#include <memory>

#include "engine/Application.h"
#include "engine/Clock.h"

namespace engine {

// The engine assembled: one Application whose frame phases drive the scene manager,
// input and pointer routing, the fixed physics step, and end-of-frame destruction.
// The order inside each phase is the one SceneManager documents.
class Runtime {
public:
    explicit Runtime(Clock& clock);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Application& app() { return *app_; }

    // Every engine component type by its scene-file name. Idempotent.
    static void RegisterEngineComponents();

private:
    std::unique_ptr<Application> app_;
};

}  // namespace engine
