#include "platform/Haptics.h"

#include <algorithm>

namespace platform {

namespace {

// Main thread only, like every caller in the game.
struct State {
    bool active = true;
    std::vector<Haptics::Transient> played;
    std::size_t suppressed = 0;
};

State& state() {
    static State s;
    return s;
}

constexpr std::size_t kMaxRecorded = 4096;  // a long bot run must not grow without bound

}  // namespace

void Haptics::SetHapticsActive(bool active) { state().active = active; }

bool Haptics::IsHapticsActive() { return state().active; }

void Haptics::PlayTransient(float intensity, float sharpness) {
    auto& s = state();
    if (!s.active) {
        ++s.suppressed;
        return;
    }
    if (s.played.size() >= kMaxRecorded) s.played.erase(s.played.begin());
    s.played.push_back({std::clamp(intensity, 0.0f, 1.0f), std::clamp(sharpness, 0.0f, 1.0f)});
}

const std::vector<Haptics::Transient>& Haptics::Played() { return state().played; }

std::size_t Haptics::suppressedCount() { return state().suppressed; }

void Haptics::ResetForTests() { state() = State{}; }

}  // namespace platform
