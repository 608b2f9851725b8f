#include "front/GameSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "QuorvaneAds/RegisterQuorvaneAdsLoaders.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Social/Social.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/GameComponents.h"
#include "engine/AudioSource.h"
#include "engine/Console.h"
#include "engine/DataPath.h"
#include "engine/EventSystem.h"
#include "engine/FirstSceneLoaders.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "Scripts/ManagerGameAds.h"
#include "front/StandInAdNetwork.h"
#include "front/StandInBridges.h"

#ifndef CARMERGE_ASSETS_DIR
#define CARMERGE_ASSETS_DIR "assets"
#endif

namespace front {

namespace {

// The game drives none of the social SDK; a settings file may still have the boot start
// it as a host would, to see the SDK talk to a backend.
void StartSocialFromSettings() {
    if (!QuorvaneSettings::GetBool("social_init_on_start", false)) return;
    const std::string environment = QuorvaneSettings::Get("social_environment", "production");
    QuorvaneSocial::QuorvaneEnvironment chosen;
    if (environment == "production") {
        chosen = QuorvaneSocial::QuorvaneEnvironment::Production;
    } else if (environment == "development") {
        chosen = QuorvaneSocial::QuorvaneEnvironment::Development;
    } else {
        engine::Console::Error("The setting social_environment is \"" + environment +
                               "\", not \"production\" or \"development\": the social SDK was not started");
        return;
    }
    QuorvaneSocial::Social& social = QuorvaneSocial::Social::Instance();
    social.OnInitializeCallback = [] {
        const QuorvaneSocial::Model::Player player = QuorvaneSocial::Social::Instance().GetPlayer();
        engine::Console::Log("Social SDK started, social id " + player.socialId.value_or(""));
    };
    social.OnInitializeFailedCallback = [](const std::string& error) {
        engine::Console::Error("Social SDK did not start: " + error);
    };
    social.Init(QuorvaneSocial::SocialConfig(chosen));
}

}  // namespace

std::filesystem::path GameSession::DefaultAssetsDir() { return CARMERGE_ASSETS_DIR; }

GameSession::GameSession(engine::Clock& clock, BootOptions options)
    : options_(std::move(options)), runtime_(std::make_unique<engine::Runtime>(clock)) {
    if (options_.assetsDir.empty()) options_.assetsDir = DefaultAssetsDir();
}

GameSession::~GameSession() {
    Shutdown();
    UnlockDataDirectory();
}

bool GameSession::LockDataDirectory(const std::filesystem::path& data) {
    UnlockDataDirectory();
    const std::filesystem::path file = data / kLockFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A read-only directory that already has the file can still be locked through it.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing can be locked where nothing can be written; such a run saves nothing.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            engine::Console::Error("The data directory '" + data.string() +
                                   "' is in use by another run of the game; only one may use it at a time");
        } else {
            engine::Console::Error("Cannot lock the data directory '" + data.string() + "': " + std::strerror(why));
        }
        return false;
    }
    lockFd_ = fd;
    return true;
}

void GameSession::UnlockDataDirectory() {
    if (lockFd_ < 0) return;
    ::close(lockFd_);  // closing the descriptor releases the lock
    lockFd_ = -1;
}

bool GameSession::Boot() {
    engine::Random::InitState(options_.seed);
    engine::DataPath::SetOverride(options_.dataDir);
    std::filesystem::path data;
    try {
        data = engine::DataPath::PersistentDataPath();
    } catch (const std::exception& e) {
        engine::Console::Error(std::string("Cannot create the data directory: ") + e.what());
        return false;
    }
    if (!LockDataDirectory(data)) return false;
    engine::PlayerPrefs::Open(data / "prefs.db");
    engine::Resources::SetAssetsRoot(options_.assetsDir);
    const auto settings = options_.settingsFile.empty() ? options_.assetsDir / "settings.json" : options_.settingsFile;
    if (!QuorvaneSettings::Load(settings)) {
        engine::Console::Error("Cannot read the settings file " + settings.string());
        if (!options_.settingsFile.empty()) return false;
    }
    if (!options_.remoteConfigFile.empty() && !QuorvaneCore::ApplyRemoteConfigOverrideFile(options_.remoteConfigFile)) {
        return false;
    }
    StandInAdNetwork::Install(options_.seed);
    // Nothing is available until a manager exists; the ads glue of the start-up scene creates it.
    GameAds::Install(std::make_shared<ManagerGameAds>());
    RegisterQuorvaneCoreComponents(engine::ComponentRegistry::Instance());
    RegisterGameComponents(engine::ComponentRegistry::Instance());
    auto& scenes = engine::SceneManager::Instance();
    if (!scenes.LoadBuild(options_.assetsDir / "build.json")) return false;
    if (scenes.sceneCountInBuildSettings() == 0) {
        engine::Console::Error("The build lists no scenes");
        return false;
    }
    AudioManager::CreateBeforeFirstScene();
    RegisterQuorvaneAdsLoaders();
    StandInBridges::Register();
    if (!scenes.LoadSceneImmediate(0)) return false;
    // The first scene's objects are awake and none has started: the SDK core takes the
    // bridges registered now when it starts.
    engine::FirstSceneLoaders::RunAll();
    // The core is awake: it holds the ids every social request is signed with.
    StartSocialFromSettings();
    return true;
}

void GameSession::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    runtime_->app().Quit();
    // Its view goes with the engine's objects, and its worker threads before anything they could reach.
    StandInAdNetwork::Remove();
    GameAds::Install(nullptr);
    engine::PlayerPrefs::Close();
    runtime_.reset();
    UnlockDataDirectory();
    engine::Input::ResetForTests();
    engine::EventSystem::Instance().ResetForTests();
    engine::Physics::ResetForTests();
}

}  // namespace front
