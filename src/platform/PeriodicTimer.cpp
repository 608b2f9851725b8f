/*
 * Runs a callback at a fixed period until it returns false or the timer is stopped, either on a
 * thread of its own or from the engine scheduler's unscaled time. A process-wide setting picks
 * between the two when a timer is started through the general entry point; the other two entry
 * points fix the choice. Both kinds compute deadlines from a fixed grid, so a late tick does not
 * push back the later ones. Destroying a timer stops it.
 */
#include "platform/PeriodicTimer.h"

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <utility>

#include "engine/Application.h"
#include "engine/Scheduler.h"

namespace platform {

namespace {

std::atomic<PeriodicTimerClock> chosenClock{PeriodicTimerClock::Engine};

// A period of nothing would tick without end within one frame or spin a core.
std::chrono::milliseconds AtLeastOneMs(std::chrono::milliseconds period) {
    return period < std::chrono::milliseconds(1) ? std::chrono::milliseconds(1) : period;
}

class ThreadPeriodicTimer final : public PeriodicTimer {
public:
    ThreadPeriodicTimer(std::chrono::milliseconds period, Tick tick) : period_(period), tick_(std::move(tick)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~ThreadPeriodicTimer() override { Stop(); }

    void Stop() override {
        // The exchange lets only the first Stop release the semaphore, which a binary semaphore
        // needs because its count may not pass 1.
        if (!stopped_.exchange(true)) wake_.release();
        // A tick may call Stop on its own thread, which cannot join itself; the join is then left
        // to a later Stop or the destructor.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

private:
    void Run() {
        auto next = std::chrono::steady_clock::now() + period_;
        for (;;) {
            // Woken early only by Stop.
            if (wake_.try_acquire_until(next)) return;
            // Catches a Stop that lands just after the wait timed out.
            if (stopped_.load()) return;
            if (!tick_()) return;
            // Steps from the last deadline, not from now: with a 100 ms period, a tick lasting 250
            // ms is followed by overdue ticks without a wait until the grid is caught up.
            next += period_;
        }
    }

    const std::chrono::milliseconds period_;
    const Tick tick_;
    std::atomic<bool> stopped_{false};
    std::binary_semaphore wake_{0};
    std::thread thread_;
};

class EnginePeriodicTimer final : public PeriodicTimer {
public:
    EnginePeriodicTimer(std::chrono::milliseconds period, Tick tick, Post post)
        : state_(std::make_shared<State>()) {
        state_->app = engine::Application::Current();
        state_->period = std::chrono::duration<double>(period).count();
        state_->tick = std::move(tick);
        state_->post = std::move(post);
        // Without a running Application nothing is armed, so this timer never ticks and Stop has
        // nothing to cancel.
        if (state_->app == nullptr) return;
        state_->start = state_->app->unscaledTime();
        Arm(state_);
    }
    ~EnginePeriodicTimer() override { Stop(); }

    void Stop() override { Cancel(*state_); }

private:
    struct State {
        engine::Application* app = nullptr;
        double start = 0;
        double period = 1;
        std::int64_t ticks = 0;
        std::uint64_t timer = 0;
        bool stopped = false;
        Tick tick;
        Post post;
    };

    static void Cancel(State& state) {
        state.stopped = true;
        // A timer of an Application that is gone went with it.
        if (state.timer != 0 && engine::Application::Current() == state.app) {
            state.app->GetScheduler().CancelTimer(state.timer);
        }
        state.timer = 0;
    }

    static void Arm(const std::shared_ptr<State>& state) {
        // With start 10 s, period 0.5 s and no ticks yet, due is 10.5; if that fires at 10.6, the
        // next is due at 11.0, a delay of 0.4.
        const double due = state->start + static_cast<double>(state->ticks + 1) * state->period;
        const std::weak_ptr<State> weak = state;
        state->timer = state->app->GetScheduler().AddTimer(due - state->app->unscaledTime(),
                                                           engine::TimeKind::Unscaled, [weak] { Fire(weak); });
    }

    static void Fire(const std::weak_ptr<State>& weak) {
        const std::shared_ptr<State> state = weak.lock();
        if (state == nullptr || state->stopped) return;
        ++state->ticks;
        // Armed before the tick runs, so that a tick which stops the timer or returns false
        // cancels this next one too.
        Arm(state);
        auto run = [weak] {
            const std::shared_ptr<State> alive = weak.lock();
            // A tick handed on before Stop does not run after it.
            if (alive == nullptr || alive->stopped) return;
            if (!alive->tick()) Cancel(*alive);
        };
        if (state->post) {
            state->post(std::move(run));
        } else {
            run();
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace

void SetPeriodicTimerClock(PeriodicTimerClock clock) { chosenClock.store(clock); }

PeriodicTimerClock GetPeriodicTimerClock() { return chosenClock.load(); }

std::unique_ptr<PeriodicTimer> StartPeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick,
                                                  PeriodicTimer::Post post) {
    // Read once per start, so a later change leaves running timers alone. Thread timers ignore
    // post and tick on their own thread.
    if (GetPeriodicTimerClock() == PeriodicTimerClock::Thread) {
        return StartThreadPeriodicTimer(period, std::move(tick));
    }
    return StartEnginePeriodicTimer(period, std::move(tick), std::move(post));
}

std::unique_ptr<PeriodicTimer> StartThreadPeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick) {
    return std::make_unique<ThreadPeriodicTimer>(AtLeastOneMs(period), std::move(tick));
}

std::unique_ptr<PeriodicTimer> StartEnginePeriodicTimer(std::chrono::milliseconds period, PeriodicTimer::Tick tick,
                                                        PeriodicTimer::Post post) {
    return std::make_unique<EnginePeriodicTimer>(AtLeastOneMs(period), std::move(tick), std::move(post));
}

}  // namespace platform
