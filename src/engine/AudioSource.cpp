/*
 * Turns playback calls into logged events, without making any sound. Each source tracks whether it
 * plays or is paused and how far it has got; its methods change that state, then pass an event
 * through Emit to AudioLog, which counts it, stores it and raises it to subscribers. Update moves
 * the position on, and the clip lengths registered with AudioLog decide when a clip ends or wraps.
 * The log, the source ids and the reset counter are shared by the whole process.
 */
#include "engine/AudioSource.h"

#include <map>

#include "engine/SceneFields.h"
#include "engine/Time.h"

namespace engine {

namespace {
// The play count is kept apart from the events because the oldest events are dropped at capacity.
struct LogState {
    std::deque<AudioEvent> events;
    std::uint64_t plays = 0;
    std::map<std::string, double> lengths;
};
LogState& Log() {
    static LogState state;
    return state;
}
// Starts at 1, so no source gets 0, the default sourceId of an event.
std::uint64_t g_nextSourceId = 1;
}  // namespace

StaticEvent<const AudioEvent&>& AudioLog::OnEvent() {
    static StaticEvent<const AudioEvent&> event;
    return event;
}

// The event is counted and stored before it is raised, so a subscriber already finds it in
// Events(). At capacity the oldest gives way: the 4097th event pushes out the first.
void AudioLog::Record(const AudioEvent& e) {
    LogState& s = Log();
    if (e.kind == AudioEvent::Kind::Play || e.kind == AudioEvent::Kind::PlayOneShot) ++s.plays;
    s.events.push_back(e);
    while (s.events.size() > capacity()) s.events.pop_front();
    OnEvent().Raise(e);
}

const std::deque<AudioEvent>& AudioLog::Events() { return Log().events; }
std::uint64_t AudioLog::playCount() { return Log().plays; }

// Keeps the clip lengths and the subscribers; ResetForTests drops those too.
void AudioLog::Clear() {
    Log().events.clear();
    Log().plays = 0;
}

void AudioLog::SetClipLength(const std::string& clip, double seconds) {
    // A zero or negative length makes the clip's length unknown again.
    if (seconds > 0) Log().lengths[clip] = seconds;
    else Log().lengths.erase(clip);
}

double AudioLog::ClipLength(const std::string& clip) {
    auto it = Log().lengths.find(clip);
    return it == Log().lengths.end() ? 0.0 : it->second;
}

void AudioLog::ResetForTests() {
    Log() = LogState{};
    OnEvent().Clear();
}

namespace {
std::uint64_t g_audioResets = 0;
}  // namespace

StaticEvent<>& AudioSettings::OnAudioConfigurationChanged() {
    static StaticEvent<> event;
    return event;
}

void AudioSettings::Reset() {
    ++g_audioResets;
    OnAudioConfigurationChanged().Raise();
}

std::uint64_t AudioSettings::resetCount() { return g_audioResets; }

void AudioSettings::ResetForTests() {
    g_audioResets = 0;
    OnAudioConfigurationChanged().Clear();
}

AudioSource::AudioSource() : id_(g_nextSourceId++) {}

void AudioSource::SetVolume(float v) { volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }

// A muted source still records its events, with volume 0, so traces show them. Only a Play event
// carries the loop flag.
void AudioSource::Emit(AudioEvent::Kind kind, const std::string& clipName, float vol) const {
    AudioEvent e;
    e.kind = kind;
    e.clip = clipName;
    e.volume = mute ? 0.0f : vol;
    e.pitch = pitch;
    e.loop = loop && kind == AudioEvent::Kind::Play;
    e.sourceId = id_;
    e.objectName = name();
    e.time = Time::unscaledTime();
    e.frame = Time::frameCount();
    AudioLog::Record(e);
}

// Playing again while the clip plays restarts it and records a second Play with no Stop between.
void AudioSource::Play() {
    if (clip.empty()) return;
    playing_ = true;
    paused_ = false;
    time_ = 0;
    Emit(AudioEvent::Kind::Play, clip, volume_);
}

void AudioSource::Stop() {
    // A paused source can be stopped too, but one that is idle or has finished records nothing, so
    // disabling it adds no event.
    if (!playing_ && !paused_) return;
    playing_ = false;
    paused_ = false;
    time_ = 0;
    Emit(AudioEvent::Kind::Stop, clip, volume_);
}

// Leaves time_ alone, so UnPause carries on from the same position. playing_ and paused_ are never
// both true.
void AudioSource::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
    Emit(AudioEvent::Kind::Pause, clip, volume_);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    playing_ = true;
    Emit(AudioEvent::Kind::UnPause, clip, volume_);
}

void AudioSource::PlayOneShot(const std::string& oneShotClip, float volumeScale) {
    if (oneShotClip.empty()) return;
    // Only the lower end of the scale is limited: a source at 0.5 with scale 3 records 1.5.
    Emit(AudioEvent::Kind::PlayOneShot, oneShotClip, volume_ * (volumeScale < 0 ? 0 : volumeScale));
}

void AudioSource::Advance(double dt) {
    if (!playing_ || !(dt > 0)) return;
    time_ += dt;
    const double length = AudioLog::ClipLength(clip);
    // With an unknown length the method leaves here each time, and time_ just keeps growing.
    if (length <= 0 || time_ < length) return;
    // Subtracting the length keeps the overshoot: a looping 2 s clip at 1.9 that advances 0.3 goes
    // on at 0.2.
    if (loop) {
        while (time_ >= length) time_ -= length;
    } else {
        // Finished on its own: no Stop event, the sound has simply ended.
        playing_ = false;
        time_ = 0;
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// Unscaled time keeps clips moving while the time scale is 0.
void AudioSource::Update() { Advance(Time::unscaledDeltaTime()); }

void AudioSource::Deserialize(SceneFields& fields) {
    fields.Read("clip", clip);
    fields.Read("loop", loop);
    fields.Read("playOnAwake", playOnAwake);
    fields.Read("mute", mute);
    fields.Read("spatialBlend", spatialBlend);
    fields.Read("pitch", pitch);
    // Read into a local so that the scene's value passes through the clamp in SetVolume.
    float v = volume_;
    fields.Read("volume", v);
    SetVolume(v);
}

}  // namespace engine
