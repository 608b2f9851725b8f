/*
 * Tracks how many particles are alive by storing only the remaining life of each, and turns an
 * emission rate into whole births frame by frame. Update hands the frame time to Advance, which
 * ages the particles first, then moves the clock and emits last, so a new particle loses no life
 * in the frame of its birth.
 */
#include "engine/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneFields.h"
#include "engine/Time.h"

namespace engine {

void ParticleSystem::Play() {
    // Resuming after Pause keeps the clock and the carried fraction; a start from the stopped
    // state begins at zero.
    if (!playing_ && !paused_) {
        time_ = 0;
        emitCarry_ = 0;
    }
    playing_ = true;
    paused_ = false;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    paused_ = false;
    if (clear) Clear();
}

void ParticleSystem::Pause() {
    if (playing_ || !particles_.empty()) paused_ = true;
    playing_ = false;
}

void ParticleSystem::Clear() {
    particles_.clear();
    emitCarry_ = 0;
}

void ParticleSystem::Emit(int count) {
    // One lifetime for the whole batch: Evaluate's default of 0.5 picks the middle, so [2, 4]
    // gives 3 seconds.
    const float life = main.startLifetime.Evaluate();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < main.maxParticles; ++i) particles_.push_back(life);
}

void ParticleSystem::Advance(float dt) {
    if (paused_ || !(dt > 0)) return;
    for (float& life : particles_) life -= dt;
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](float l) { return l <= 0; }),
                     particles_.end());
    if (!playing_) return;
    float emitTime = dt;
    time_ += dt;
    // With duration 5, a clock of 4.9 and dt 0.3 reach 5.2: a loop goes on from 0.2, a one-shot
    // run emits for 0.1 s and stops.
    if (time_ >= main.duration) {
        if (main.loop && main.duration > 0) {
            time_ = std::fmod(time_, main.duration);
        } else {
            // Emission stops at the end of a one-shot run.
            emitTime -= time_ - main.duration;
            playing_ = false;
        }
    }
    if (emission.enabled) {
        // At 10 per second and dt 0.25, 2.5 accrue: 2 are born and 0.5 is carried. Births refused
        // at maxParticles have already left the carry, so they are dropped, not postponed.
        emitCarry_ += std::max(0.0f, emission.rateOverTime.Evaluate()) * std::max(0.0f, emitTime);
        const int whole = static_cast<int>(std::floor(emitCarry_));
        emitCarry_ -= static_cast<float>(whole);
        Emit(whole);
    }
}

void ParticleSystem::OnEnable() {
    if (main.playOnAwake) Play();
}

void ParticleSystem::Update() { Advance(static_cast<float>(Time::deltaTime())); }

void ReadMinMaxCurve(SceneFields& fields, const std::string& key, MinMaxCurve& out) {
    if (!fields.Has(key)) return;
    const nlohmann::json& v = fields.Raw()[key];
    if (v.is_number()) {
        out = MinMaxCurve(v.get<float>());
    } else if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
        out = MinMaxCurve(v[0].get<float>(), v[1].get<float>());
    } else {
        fields.Fail(key, "expected a number or [min, max]");
    }
}

void ParticleSystem::Deserialize(SceneFields& fields) {
    fields.Read("duration", main.duration);
    fields.Read("loop", main.loop);
    fields.Read("playOnAwake", main.playOnAwake);
    ReadMinMaxCurve(fields, "startLifetime", main.startLifetime);
    ReadMinMaxCurve(fields, "startSpeed", main.startSpeed);
    ReadMinMaxCurve(fields, "startSize", main.startSize);
    fields.Read("startColor", main.startColor);
    fields.Read("maxParticles", main.maxParticles);
    fields.Read("emission", emission.enabled);
    ReadMinMaxCurve(fields, "rateOverTime", emission.rateOverTime);
}

}  // namespace engine
