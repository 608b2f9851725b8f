#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/DataPath.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "front/GameSession.h"
#include "support/TempDir.h"

namespace bench {

// The build run headless as the game runs it, from boot to the first level, with a tap
// on the open track every few frames (none when framesPerTap is 0: someone else plays).
struct LevelRun {
    static constexpr double kStep = 1.0 / 60.0;

    LevelRun(const std::string& dataName, int framesPerTap) : data(dataName), framesPerTap(framesPerTap) {}
    ~LevelRun() {
        if (session) session->Shutdown();
        // The run's directory goes with it; whatever runs next is back on the default rule.
        engine::DataPath::SetOverride({});
    }
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    // False when the build does not start or never reaches a level with the car. A
    // remote configuration file stands for the backend's, as the game's option does.
    bool BootToLevel(const std::filesystem::path& remoteConfig = {}) {
        front::BootOptions options{front::GameSession::DefaultAssetsDir(), data.path(), 1};
        options.remoteConfigFile = remoteConfig;
        session = std::make_unique<front::GameSession>(clock, options);
        if (!session->Boot()) return false;
        // The boot scene shows the studio logo for a second, then the start-up scene
        // moves on to the stored level within a few frames.
        for (int i = 0; i < 3 * 60 && !HasCar(); ++i) Frame();
        return HasCar();
    }
    // Boots, then replaces the stored level with the level scene of that build index.
    bool BootToScene(int buildIndex, const std::filesystem::path& remoteConfig = {}) {
        if (!BootToLevel(remoteConfig)) return false;
        if (engine::SceneManager::Instance().activeSceneBuildIndex() == buildIndex) return true;
        if (!engine::SceneManager::Instance().LoadSceneImmediate(buildIndex)) return false;
        Frame();
        return HasCar();
    }
    static bool HasCar() { return engine::SceneManager::Instance().Find("Car1") != nullptr; }
    void Frame() {
        if (framesPerTap > 0 && frame % framesPerTap == 0) engine::Input::Tap({540, 1300});
        ++frame;
        clock.Advance(kStep);
        session->app().RunFrame();
    }

    testsupport::TempDir data;
    int framesPerTap;
    engine::VirtualClock clock;
    std::unique_ptr<front::GameSession> session;
    long long frame = 0;
};

}  // namespace bench
