/*
 * Plays music and effects through two sources that Awake adds once the configuration has loaded.
 * Unloading the boot scene sets m_MusicStarted and starts the music; an audio reset brings it back
 * only after that. Without a configuration the sources stay null, and the play methods return at
 * their checks. Subscriptions are tracked by tokens, which both OnDestroy and the destructor
 * release.
 */
#include "Scripts/Audio/AudioManager.h"

#include "QuorvaneCore/Core/Quorvane.h"
#include "engine/Console.h"
#include "engine/SceneManager.h"

using engine::AudioSource;
using engine::SceneManager;

namespace {

AudioSource* AddSource(engine::GameObject& go, bool loop) {
    auto* source = go.AddComponent<AudioSource>();
    source->playOnAwake = false;
    source->loop = loop;
    source->spatialBlend = 0;
    return source;
}

}  // namespace

AudioManager* AudioManager::CreateBeforeFirstScene() {
    if (Instance != nullptr) return Instance;
    auto& scenes = SceneManager::Instance();
    engine::GameObject* go = scenes.CreateObject("AudioManager");
    // Kept before the component wakes, so the sources it adds belong to a kept object.
    scenes.DontDestroyOnLoad(go);
    auto* manager = go->AddComponent<AudioManager>();
    // Set here as well as in Awake, so the instance is known even if the component has not woken
    // yet.
    Instance = manager;
    return manager;
}

bool AudioManager::SoundEnabled() { return Quorvane::IsInGameSoundEnabled(); }

AudioManager::~AudioManager() {
    Unsubscribe();
    if (Instance == this) Instance = nullptr;
}

void AudioManager::Awake() {
    // A second copy destroys its whole object and returns before subscribing. Its later cleanup
    // leaves Instance alone, because that is cleared only by the manager it points to.
    if (Instance != nullptr && Instance != this) {
        if (gameObject() != nullptr) SceneManager::Instance().Destroy(gameObject());
        return;
    }
    Instance = this;
    m_Config = AudioConfig::Load(ConfigResourcePath);
    if (!m_Config) {
        engine::Console::Warning("[AudioManager] No AudioConfig found at Resources/AudioConfig — audio disabled.");
        return;
    }
    m_MusicSource = AddSource(*gameObject(), true);
    m_SfxSource = AddSource(*gameObject(), false);
    const engine::Ref<AudioManager> self(this);
    sceneUnloadedToken_ = SceneManager::Instance().sceneUnloaded.Add([self](const std::string& sceneName) {
        if (self) self->OnSceneUnloaded(sceneName);
    });
    audioResetToken_ = engine::AudioSettings::OnAudioConfigurationChanged().Add([self] {
        if (self) self->OnAudioConfigurationChanged();
    });
}

void AudioManager::OnDestroy() {
    Unsubscribe();
    if (Instance == this) Instance = nullptr;
}

void AudioManager::Unsubscribe() {
    // Tokens go back to 0 after removal, so the destructor can follow OnDestroy without removing
    // anything twice.
    if (audioResetToken_ != 0) engine::AudioSettings::OnAudioConfigurationChanged().Remove(audioResetToken_);
    audioResetToken_ = 0;
    if (sceneUnloadedToken_ == 0) return;
    SceneManager::Instance().sceneUnloaded.Remove(sceneUnloadedToken_);
    sceneUnloadedToken_ = 0;
}

void AudioManager::OnAudioConfigurationChanged() {
    // Only music that was meant to play comes back; a reset before the boot scene
    // unloads must not start it early.
    if (!m_MusicSource || !m_MusicStarted) return;
    // PlayMusic does not call Play on a source that reports it is playing, so the stop is what
    // makes the music start afresh. With the sound setting off it simply stays stopped.
    m_MusicSource->Stop();
    ApplySoundSetting();
}

void AudioManager::OnSceneUnloaded(const std::string& sceneName) {
    if (sceneName != BootSceneName || m_MusicStarted) return;
    // Set even when the sound setting keeps PlayMusic silent: it records that music is allowed
    // from now on, not that it is audible.
    m_MusicStarted = true;
    PlayMusic();
}

void AudioManager::PlayMusic() {
    if (!m_MusicSource || !m_Config || m_Config->BackgroundMusic.empty() || !SoundEnabled()) return;
    AudioSource& music = *m_MusicSource;
    music.clip = m_Config->BackgroundMusic;
    music.SetVolume(m_Config->MusicVolume);
    // Repeated calls refresh the clip name and volume but do not restart a track that is already
    // playing.
    if (!music.isPlaying()) music.Play();
}

void AudioManager::ApplySoundSetting() {
    if (!m_MusicSource) return;
    if (SoundEnabled()) PlayMusic();
    else m_MusicSource->Stop();
}

void AudioManager::PlaySfx(const std::string& clip) {
    // The setting is read on every call, so switching sound off silences the next effect without
    // any notice to this class.
    if (!m_SfxSource || clip.empty() || !m_Config || !SoundEnabled()) return;
    // A one-shot, so effects overlap instead of cutting each other off.
    m_SfxSource->PlayOneShot(clip, m_Config->SfxVolume);
}

// The pointer to member picks which clip field to read, so the methods below differ only in that.
// With UpgradeSound "upgrade" and SfxVolume 0.3, PlayUpgrade ends in PlayOneShot("upgrade", 0.3);
// an empty name stops in PlaySfx.
std::string AudioManager::ClipOf(std::string AudioConfig::*clip) const { return m_Config ? (*m_Config).*clip : ""; }

void AudioManager::PlayButtonClicked() { PlaySfx(ClipOf(&AudioConfig::ButtonClickSound)); }
void AudioManager::PlayUpgrade() { PlaySfx(ClipOf(&AudioConfig::UpgradeSound)); }
void AudioManager::PlayItemUpgrade() { PlaySfx(ClipOf(&AudioConfig::ItemUpgradeSound)); }
void AudioManager::PlayLevelCompleted() { PlaySfx(ClipOf(&AudioConfig::LevelCompletedSound)); }
