#include "front/window/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace front::window {

FramePacer::FramePacer(double startTime, double step, double frameInterval, int maxStepsPerFrame)
    : step_(step > 0 ? step : 1.0 / 60.0),
      frameInterval_(frameInterval > 0 ? frameInterval : 1.0 / 60.0),
      maxStepsPerFrame_(std::max(maxStepsPerFrame, 1)),
      last_(startTime),
      nextFrame_(startTime) {}

int FramePacer::StepsDue(double now) {
    if (now > last_) accumulator_ += now - last_;
    last_ = std::max(last_, now);
    const double cap = step_ * maxStepsPerFrame_;
    if (accumulator_ > cap) {
        dropped_ += accumulator_ - cap;
        accumulator_ = cap;
    }
    // A frame interval that equals the step must pay for exactly one step even when
    // the subtraction of two clock readings comes out a hair short.
    const int steps = static_cast<int>(std::floor(accumulator_ / step_ + 1e-6));
    accumulator_ = std::max(0.0, accumulator_ - steps * step_);
    steps_ += steps;
    return steps;
}

double FramePacer::NextFrameTime(double now) {
    nextFrame_ += frameInterval_;
    if (nextFrame_ < now) nextFrame_ = now;
    if (nextFrame_ > now + frameInterval_) nextFrame_ = now + frameInterval_;
    return nextFrame_;
}

}  // namespace front::window
