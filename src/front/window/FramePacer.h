#pragma once

#include <cstdint>

namespace front::window {

// Paces the window: the simulation runs on fixed steps of virtual time, as many as the
// real time that passed pays for, and drawing happens at a steady rate on its own
// schedule. A slow machine therefore draws less often but never changes the step the
// game sees, and a fast one sleeps instead of drawing frames nobody asked for.
//
// Real time is passed in, so the pacing is tested without a clock.
class FramePacer {
public:
    // maxStepsPerFrame bounds the catch-up after a stall (a dragged window, a debugger):
    // time beyond it is dropped rather than replayed in a burst.
    FramePacer(double startTime, double step = 1.0 / 60.0, double frameInterval = 1.0 / 60.0, int maxStepsPerFrame = 8);

    // The number of simulation steps to run now, at real time `now`.
    int StepsDue(double now);
    // When the next frame should begin; a frame that ran late starts the schedule again
    // from now instead of rushing to catch up.
    double NextFrameTime(double now);

    double step() const { return step_; }
    double frameInterval() const { return frameInterval_; }
    // Virtual time the simulation has been given so far.
    double simulated() const { return static_cast<double>(steps_) * step_; }
    std::int64_t steps() const { return steps_; }
    // Real time left out of the simulation because of stalls.
    double dropped() const { return dropped_; }

private:
    double step_;
    double frameInterval_;
    int maxStepsPerFrame_;
    double last_;
    double accumulator_ = 0;
    double nextFrame_;
    double dropped_ = 0;
    std::int64_t steps_ = 0;
};

}  // namespace front::window
