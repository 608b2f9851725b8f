#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Clock.h"
#include "engine/Runtime.h"

namespace front {

struct BootOptions {
    BootOptions(std::filesystem::path assets = {}, std::filesystem::path data = {}, std::uint64_t seed_ = 1)
        : assetsDir(std::move(assets)), dataDir(std::move(data)), seed(seed_) {}

    std::filesystem::path assetsDir;  // holds build.json, scenes/, resources/
    std::filesystem::path dataDir;    // empty: the default persistent data directory
    std::uint64_t seed = 1;
    std::filesystem::path settingsFile;      // empty: <assets>/settings.json
    std::filesystem::path remoteConfigFile;  // stands for the backend's configuration offline
};

// One run of the game on a clock: opens the stored data, registers every component
// type, loads the build and its first scene. Shutting down quits the application (the
// quit callbacks run and stored preferences commit) and drops every object, so a second
// session on the same data directory is a relaunch.
class GameSession {
public:
    GameSession(engine::Clock& clock, BootOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // False, with the reason logged, when the build cannot be loaded.
    bool Boot();
    void Shutdown();

    engine::Runtime& runtime() { return *runtime_; }
    engine::Application& app() { return runtime_->app(); }
    const BootOptions& options() const { return options_; }

    // The folder of the source tree's assets, for runs from the build directory.
    static std::filesystem::path DefaultAssetsDir();

    // Held (an advisory lock) from Boot to Shutdown: a second run on the same data
    // directory is refused instead of sharing the store.
    static constexpr const char* kLockFileName = "game.lock";

private:
    bool LockDataDirectory(const std::filesystem::path& data);
    void UnlockDataDirectory();
    int lockFd_ = -1;
    BootOptions options_;
    std::unique_ptr<engine::Runtime> runtime_;
    bool shutDown_ = false;
};

}  // namespace front
