#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Scripts/Audio/AudioConfig.h"
#include "engine/AudioSource.h"
#include "engine/Object.h"

// The process-wide sound player: looping background music and one-shot effects from
// the "AudioConfig" asset, silent while the SDK's in-game sound setting is off. It
// holds its own object, made before the first scene loads and kept across loads; a
// copy placed in a scene removes itself when it wakes. The music starts when the SDK's
// boot scene unloads. Callers check Instance first.
class AudioManager : public engine::Component {
public:
    // The one audio manager, or null.
    static inline AudioManager* Instance = nullptr;

    static constexpr const char* ConfigResourcePath = "AudioConfig";
    static constexpr const char* BootSceneName = "quorvane_scene";

    // Creates the holder object "AudioManager" (kept across scene loads) unless an
    // instance exists; returns the instance. Called by the start-up before the first
    // scene loads.
    static AudioManager* CreateBeforeFirstScene();

    // The SDK's in-game sound flag.
    static bool SoundEnabled();

    AudioManager() = default;
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;
    // A manager dropped without its destroy callback (a session torn down) still stops
    // being the instance and stops listening, so nothing reaches a dead one.
    ~AudioManager() override;

    void Awake() override;
    void OnDestroy() override;

    void PlayMusic();
    // Starts or stops the music by the sound setting (the settings popup's callback).
    void ApplySoundSetting();
    // The engine's audio was reset: what plays starts again on the fresh configuration.
    void OnAudioConfigurationChanged();
    void PlaySfx(const std::string& clip);
    void PlayButtonClicked();
    void PlayUpgrade();
    void PlayItemUpgrade();
    void PlayLevelCompleted();

    bool m_MusicStarted = false;
    std::shared_ptr<const AudioConfig> m_Config;
    engine::Ref<engine::AudioSource> m_MusicSource;
    engine::Ref<engine::AudioSource> m_SfxSource;

private:
    void OnSceneUnloaded(const std::string& sceneName);
    void Unsubscribe();
    // The clip of the configuration, or none without a configuration.
    std::string ClipOf(std::string AudioConfig::*clip) const;

    std::uint64_t sceneUnloadedToken_ = 0;
    std::uint64_t audioResetToken_ = 0;
};
