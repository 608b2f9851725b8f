#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "platform/FirebaseStandIn.h"
#include "support/TempDir.h"

namespace testsupport {

// The SDK's process-wide state (logger, crash keys, remote configuration, core
// instance) reset when the scope starts and again when it ends, since tests share
// one process.
class ScopedSdkReset {
public:
    ScopedSdkReset();
    ~ScopedSdkReset();
    ScopedSdkReset(const ScopedSdkReset&) = delete;
    ScopedSdkReset& operator=(const ScopedSdkReset&) = delete;
};

// A core installed as QuorvaneCore::Instance with a recording crash reporter, for
// the scope.
class ScopedCore {
public:
    ScopedCore();
    ~ScopedCore();
    ScopedCore(const ScopedCore&) = delete;
    ScopedCore& operator=(const ScopedCore&) = delete;

    QuorvaneCore& core() { return *core_; }
    platform::FirebaseStandIn& firebase() { return *firebase_; }
    std::shared_ptr<platform::FirebaseStandIn> firebasePtr() const { return firebase_; }

private:
    std::unique_ptr<QuorvaneCore> core_;
    std::shared_ptr<platform::FirebaseStandIn> firebase_;
    QuorvaneCore* previous_;
};

// The engine's persistent data directory pointed at a fresh temporary one.
class ScopedDataDir {
public:
    ScopedDataDir();
    ~ScopedDataDir();
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

// Loads the settings as the social SDK would find them at start-up: its host tables are
// read again, and the installed core, if there is one, takes the game's id and secret.
void LoadSocialSettings(const nlohmann::json& settings, const std::string& gameId, const std::string& secret);

}  // namespace testsupport
