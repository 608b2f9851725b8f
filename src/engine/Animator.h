#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace engine {

// A state machine as data: parameters are stored, every call is recorded (tests and
// traces read the record; the front end may pose models by the current state), and
// the only automatic behaviour is following transitions named in the scene file when
// a trigger or a bool becomes set.
class Animator : public Component {
public:
    struct Call {
        std::string kind;  // "SetTrigger", "ResetTrigger", "SetBool", "SetFloat", "SetInteger", "Play"
        std::string name;
        double value = 0;  // the bool (0/1), number or integer; the normalized time for Play
    };
    struct Transition {
        std::string from;  // a state name, or "Any"
        std::string to;
        std::string condition;  // a trigger or bool parameter
    };

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    void SetFloat(const std::string& name, float value);
    void SetInteger(const std::string& name, int value);
    bool GetBool(const std::string& name) const;
    float GetFloat(const std::string& name) const;
    int GetInteger(const std::string& name) const;
    // A trigger stays set until a transition consumes it or it is reset.
    bool IsTriggerSet(const std::string& name) const;

    // Jumps to a state; normalizedTime is recorded.
    void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
    const std::string& currentState() const { return state_; }
    bool IsInState(const std::string& stateName) const { return state_ == stateName; }
    // States entered so far; Play of the current state counts, as it restarts it.
    int stateEnteredCount() const { return entered_; }

    float speed = 1;
    std::vector<Transition> transitions;
    const std::vector<Call>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    void Awake() override;

    // "defaultState", "speed", "transitions": [{"from", "to", "condition"}]
    void Deserialize(SceneFields& fields) override;

private:
    void Record(const char* kind, const std::string& name, double value);
    void FollowTransitions();
    void Enter(const std::string& state);

    std::string defaultState_;
    std::string state_;
    int entered_ = 0;
    std::map<std::string, bool> bools_;
    std::map<std::string, double> numbers_;
    std::map<std::string, bool> triggers_;
    std::vector<Call> calls_;
};

class Graphic;

// Plays named clips of known length. Time moves in Update with the frame time; a clip
// that does not loop stops at its end. A clip does to its object what the window
// shows, so the UI model and pointer routing see the same thing: it may show the
// object as it starts, scale it and fade its graphics (its own and its children's)
// over its length, and hide the object where it ends. Every clip does at least one
// of these; a scene naming a clip without any, or with another effect, is refused.
class Animation : public Component {
public:
    struct Clip {
        std::string name;
        float length = 1;
        bool loop = false;
        bool show = false;  // activates the object as the clip starts
        bool hide = false;  // deactivates the object where the clip ends
        std::optional<std::pair<float, float>> scale;  // uniform local scale, from and to
        std::optional<std::pair<float, float>> fade;   // share of each graphic's own alpha
    };

    std::string clip;  // the default clip
    bool playAutomatically = true;
    std::vector<Clip> clips;

    // Plays the default clip; false when there is none.
    bool Play();
    // Plays a clip from its start, replacing the one playing; false (with a warning)
    // when no clip has that name.
    bool Play(const std::string& clipName);
    void Stop();
    void Stop(const std::string& clipName);
    // Back to the start of the clip that plays, still playing.
    void Rewind();

    bool isPlaying() const { return !playing_.empty(); }
    bool IsPlaying(const std::string& clipName) const { return playing_ == clipName; }
    const std::string& playingClip() const { return playing_; }
    float time() const { return time_; }
    // Every clip started, in order, for tests and traces.
    const std::vector<std::string>& played() const { return played_; }

    void Advance(float dt);
    void OnEnable() override;
    void OnDisable() override { Stop(); }
    void Update() override;

    // "clip" (default clip name, which must be listed), "playAutomatically", "clips":
    // [{"name", "length", "loop", "show", "hide", "scale": [from, to], "fade": [from, to]}].
    void Deserialize(SceneFields& fields) override;

private:
    const Clip* FindClip(const std::string& name) const;
    // Poses the object at this share (0 to 1) of the clip.
    void Apply(const Clip& c, float share);

    std::string playing_;
    float time_ = 0;
    std::vector<std::string> played_;
    // Each graphic's alpha before the first fade, so fades never compound.
    std::vector<std::pair<Ref<Graphic>, float>> ownAlpha_;
};

}  // namespace engine
