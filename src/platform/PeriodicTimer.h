#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A repeating system timer: calls its tick once per period until the tick answers
// false or the timer is stopped.
class PeriodicTimer {
public:
    // false: this was the last tick.
    using Tick = std::function<bool()>;
    // Where the engine-clock timer hands each tick to run (a main-thread queue); empty
    // runs it at once, in the frame the period ends.
    using Post = std::function<void(std::function<void()>)>;

    virtual ~PeriodicTimer() = default;
    // Idempotent. Once it returns no tick starts, and a tick running on the timer's own
    // thread has ended. Never call it (nor destroy the timer) from that thread's tick.
    virtual void Stop() = 0;
};

// Which clock StartPeriodicTimer's timers run on.
enum class PeriodicTimerClock {
    // Ticks on the running Application's unscaled time (virtual in tests and headless
    // runs), posted to the caller's queue, so runs are reproducible. The default.
    Engine,
    // Ticks on a thread of its own every period of real time, as a phone's pool timer
    // does; the tick then runs on that thread.
    Thread,
};

// Process-wide; the window front end chooses Thread for a played game. Any thread.
void SetPeriodicTimerClock(PeriodicTimerClock clock);
PeriodicTimerClock GetPeriodicTimerClock();

// A started timer on the chosen clock. On the engine clock without a running
// Application the timer never ticks.
std::unique_ptr<PeriodicTimer> StartPeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick,
                                                  PeriodicTimer::Post post);

// Either kind on its own, whatever the choice above. The engine one keeps to its
// schedule (period k ends at start + k x period), so ticks do not drift by a frame each.
std::unique_ptr<PeriodicTimer> StartThreadPeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick);
std::unique_ptr<PeriodicTimer> StartEnginePeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick,
                                                        PeriodicTimer::Post post);

}  // namespace platform
