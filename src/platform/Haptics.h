#pragma once

#include <cstddef>
#include <vector>

namespace platform {

// The phone's haptics package as the game uses it: a master switch and transient
// taps. This machine has no vibration motor, so the taps are recorded (while the
// switch is on, as the device would only buzz then) for traces and tests.
class Haptics {
public:
    struct Transient {
        float intensity = 0;  // 0..1
        float sharpness = 0;  // 0..1
    };

    static void SetHapticsActive(bool active);
    static bool IsHapticsActive();
    // Values outside [0, 1] are clamped, as the device does.
    static void PlayTransient(float intensity, float sharpness);

    static const std::vector<Transient>& Played();
    // Taps asked for while the switch was off: never felt, counted for tests.
    static std::size_t suppressedCount();
    static void ResetForTests();
};

}  // namespace platform
