#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// A value that is one constant or drawn between two.
struct MinMaxCurve {
    enum class Mode { Constant, TwoConstants };

    Mode mode = Mode::Constant;
    float constant = 0;
    float constantMin = 0;
    float constantMax = 0;

    MinMaxCurve() = default;
    MinMaxCurve(float value) : constant(value), constantMin(value), constantMax(value) {}  // implicit, like a plain number
    MinMaxCurve(float min, float max) : mode(Mode::TwoConstants), constant(max), constantMin(min), constantMax(max) {}

    // t in [0, 1] picks between the two constants.
    float Evaluate(float t = 0.5f) const {
        return mode == Mode::Constant ? constant : constantMin + (constantMax - constantMin) * math::Clamp01(t);
    }
};

// Particle emission as data: the front end draws from these values, tests read them.
// The count of live particles follows emission frame by frame (each particle lives
// startLifetime seconds), without positions.
class ParticleSystem : public Component {
public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        bool playOnAwake = true;
        MinMaxCurve startLifetime{5};
        MinMaxCurve startSpeed{5};
        MinMaxCurve startSize{1};
        Color startColor{1, 1, 1, 1};
        int maxParticles = 1000;
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxCurve rateOverTime{10};  // particles per second
    };

    MainModule main;
    EmissionModule emission;

    void Play();
    // Stops emitting; live particles fade out on their own unless clear is set.
    void Stop(bool clear = false);
    void Pause();
    void Clear();
    // Adds count particles at once (within maxParticles).
    void Emit(int count);

    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    bool isEmitting() const { return playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds since Play (wrapped by duration when looping).
    float time() const { return time_; }

    // Moves the simulation on by dt seconds; Update does it with the frame time.
    void Advance(float dt);

    void OnEnable() override;
    void Update() override;

    // "duration", "loop", "playOnAwake", "startLifetime", "startSpeed", "startSize"
    // (each a number or [min, max]), "startColor", "maxParticles", "emission"
    // (bool), "rateOverTime" (number or [min, max]; the mean is emitted)
    void Deserialize(SceneFields& fields) override;

private:
    std::vector<float> particles_;  // remaining life of each
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    float emitCarry_ = 0;
};

// Reads a number or [min, max] into a curve; leaves it untouched when absent.
void ReadMinMaxCurve(SceneFields& fields, const std::string& key, MinMaxCurve& out);

}  // namespace engine
