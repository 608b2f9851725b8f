#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/Object.h"
#include "engine/StaticEvent.h"

namespace engine {

class AudioSource;

// One thing a source did, as the front end needs it to make the sound and a headless
// run needs it to trace the sounds.
struct AudioEvent {
    enum class Kind { Play, PlayOneShot, Stop, Pause, UnPause };
    Kind kind = Kind::Play;
    std::string clip;
    float volume = 1;  // the source volume, times the one-shot scale
    float pitch = 1;
    bool loop = false;
    std::uint64_t sourceId = 0;  // which source, so a front end can stop what it started
    std::string objectName;
    double time = 0;          // Time::unscaledTime() of the frame
    std::int64_t frame = 0;   // Time::frameCount()
};

// Every audio event of the process: a bounded record for traces and tests, and an
// event the front end subscribes to. There is no sound here.
class AudioLog {
public:
    static StaticEvent<const AudioEvent&>& OnEvent();
    static void Record(const AudioEvent& e);
    // The most recent events, oldest first (at most capacity()).
    static const std::deque<AudioEvent>& Events();
    static std::size_t capacity() { return 4096; }
    // Plays and one-shots recorded since the start (or the last Clear), never capped.
    static std::uint64_t playCount();
    static void Clear();

    // Lengths of clips in seconds, known to whoever loads the sounds (the front end);
    // a playing source of a clip without a known length plays until it is stopped.
    static void SetClipLength(const std::string& clip, double seconds);
    // 0 when unknown.
    static double ClipLength(const std::string& clip);
    static void ResetForTests();
};

// The engine's audio configuration. Reset re-applies it: whoever plays sound (the
// game's audio manager) hears OnAudioConfigurationChanged and restarts what it plays,
// which is what brings back sound that a device routed wrongly after a full-screen ad.
class AudioSettings {
public:
    static void Reset();
    static StaticEvent<>& OnAudioConfigurationChanged();
    // Resets so far, for tests and traces.
    static std::uint64_t resetCount();
    static void ResetForTests();
};

class AudioSource : public Component {
public:
    AudioSource();

    std::string clip;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0;  // 0 is 2D

    float volume() const { return volume_; }
    void SetVolume(float v);  // clamped to [0, 1]
    float pitch = 1;

    // Starts the clip from its start; nothing without a clip.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // An overlapping play of another clip; does not touch isPlaying or the clip.
    void PlayOneShot(const std::string& oneShotClip, float volumeScale = 1);

    bool isPlaying() const { return playing_; }
    // Seconds into the clip that plays.
    double time() const { return time_; }
    std::uint64_t id() const { return id_; }

    void Advance(double dt);
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // "clip", "loop", "volume", "pitch", "playOnAwake", "mute", "spatialBlend"
    void Deserialize(SceneFields& fields) override;

private:
    void Emit(AudioEvent::Kind kind, const std::string& clipName, float vol) const;

    float volume_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    double time_ = 0;
    std::uint64_t id_;
};

}  // namespace engine
