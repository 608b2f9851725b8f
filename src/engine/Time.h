#pragma once

#include <cstdint>

namespace engine {

// Static view of the current Application's frame time, for code that has no
// Application at hand. Without a live Application the getters read zero (timeScale 1,
// fixedDeltaTime 0.02, maximumDeltaTime 1/3) and the setters do nothing.
class Time {
public:
    // Scaled and capped; fixedDeltaTime inside a fixed step.
    static double deltaTime();
    static double unscaledDeltaTime();
    // Scaled time at the start of the frame; the fixed time inside a fixed step.
    static double time();
    static double unscaledTime();
    static double fixedTime();
    // Straight from the clock.
    static double realtimeSinceStartup();
    static double timeScale();
    static double fixedDeltaTime();
    static double maximumDeltaTime();
    static std::int64_t frameCount();

    static void SetTimeScale(double scale);
    static void SetFixedDeltaTime(double seconds);
    static void SetMaximumDeltaTime(double seconds);
};

}  // namespace engine
