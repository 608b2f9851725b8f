/*
 * Drives the main loop: each frame turns the clock's movement into scaled, capped time, then
 * drains posted actions, runs the hooks phase by phase and lets the scheduler resume waiting work.
 * RunFrame does one frame; RunFrames, RunFor and PumpUntil call it in a loop, the first two after
 * moving a virtual clock. The live instance registers itself in g_current, through which the
 * static Time functions at the end read and set their values, with fixed fallbacks when there is
 * none. Hooks and lifecycle handlers are called through Guarded, so one that throws does not end
 * the frame.
 */
#include "engine/Application.h"

#include "engine/Console.h"
#include "engine/Guarded.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scheduler.h"
#include "engine/Task.h"
#include "engine/Time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace engine {

namespace {

// Null while no Application lives. The constructor sets it and the destructor clears it.
Application* g_current = nullptr;

// Same slack as the scheduler's: 0.02 s of accumulated 1/50 s frames must make a step.
constexpr double kStepSlack = 1e-9;

const char* PhaseName(FramePhase phase) {
    switch (phase) {
        case FramePhase::Input: return "an Input hook";
        case FramePhase::FixedUpdate: return "a FixedUpdate hook";
        case FramePhase::Update: return "an Update hook";
        case FramePhase::LateUpdate: return "a LateUpdate hook";
        case FramePhase::EndOfFrame: return "an EndOfFrame hook";
    }
    return "a hook";
}


}  // namespace

// The cast leaves virtualClock_ null for any other kind of clock, which RequireVirtualClock turns
// into an error. Starting lastRealtime_ at the clock's present reading keeps time from before
// construction out of the first frame.
Application::Application(Clock& clock)
    : clock_(clock),
      virtualClock_(dynamic_cast<VirtualClock*>(&clock)),
      queue_(std::make_shared<MainThreadQueue>()),
      lastRealtime_(clock.RealtimeSinceStartup()) {
    // A constructor that throws runs no destructor, so the Application already live keeps its
    // registration in g_current.
    if (g_current != nullptr) throw std::logic_error("another Application is live");
    scheduler_ = std::make_unique<Scheduler>(*this);
    g_current = this;
}

// The order matters. The queue closes first, and the routines and task frames are torn down while
// the scheduler and g_current still stand, so destructors of coroutine locals that run here can
// still reach both.
Application::~Application() {
    queue_->Close();
    scheduler_->Shutdown();
    detail::DestroyPendingTaskFrames();
    scheduler_.reset();
    g_current = nullptr;
}

Application* Application::Current() { return g_current; }

// The fixed values are seen only while FixedUpdate hooks run; the same call from an Update hook
// gives the frame's own delta.
double Application::deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
double Application::time() const { return inFixedStep_ ? fixedTime_ : time_; }

// A frame in progress keeps the deltaTime_ it has already computed; a new scale first counts in
// the next RunFrame.
void Application::SetTimeScale(double scale) { timeScale_ = std::isfinite(scale) && scale > 0 ? scale : 0.0; }

void Application::SetFixedDeltaTime(double seconds) {
    // A zero or negative step would keep the fixed-step loop in RunFrame from ever ending.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        Console::Warning("SetFixedDeltaTime: " + std::to_string(seconds) + " is not a positive time; ignored");
        return;
    }
    fixedDeltaTime_ = seconds;
}

void Application::SetMaximumDeltaTime(double seconds) {
    // A cap of zero would hold deltaTime at 0 in every frame, whatever the time scale.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        Console::Warning("SetMaximumDeltaTime: " + std::to_string(seconds) + " is not a positive time; ignored");
        return;
    }
    maximumDeltaTime_ = seconds;
}

// Tokens start at 1, so 0 can report a refused empty callback. While the phase runs, the hook goes
// to the added list, because growing the hooks vector could move it under the loop in RunHooks.
Application::HookToken Application::AddHook(FramePhase phase, std::function<void()> callback) {
    if (!callback) return 0;
    const HookToken token = ++nextHookToken_;
    HookList& list = hooks_[static_cast<std::size_t>(phase)];
    (list.running ? list.added : list.hooks).push_back(Hook{token, std::move(callback), false});
    return token;
}

// A token does not tell its phase, so every list is searched, including hooks still waiting in
// added. Returns false for an unknown token or one already marked removed.
bool Application::RemoveHook(HookToken token) {
    for (HookList& list : hooks_) {
        for (auto* hooks : {&list.hooks, &list.added}) {
            for (auto it = hooks->begin(); it != hooks->end(); ++it) {
                if (it->token != token || it->removed) continue;
                // A running list only marks: the hook being called may be this one.
                if (list.running) {
                    it->removed = true;
                } else {
                    hooks->erase(it);
                }
                return true;
            }
        }
    }
    return false;
}

void Application::RunHooks(FramePhase phase) {
    HookList& list = hooks_[static_cast<std::size_t>(phase)];
    // Nothing is lost by leaving early: added fills only while the list runs and is emptied at the
    // end of that run.
    if (list.hooks.empty()) return;
    list.running = true;
    const char* what = PhaseName(phase);
    for (Hook& hook : list.hooks) {
        if (!hook.removed) Guarded(what, hook.callback);
    }
    list.running = false;
    std::erase_if(list.hooks, [](const Hook& hook) { return hook.removed; });
    // A hook both added and removed during this run is dropped here without having been called.
    for (Hook& hook : list.added) {
        if (!hook.removed) list.hooks.push_back(std::move(hook));
    }
    list.added.clear();
}

void Application::RunFrame() {
    if (inFrame_) {
        Console::Error("RunFrame called from inside a frame; ignored");
        return;
    }
    inFrame_ = true;
    // Clears the flag however the function is left, so an exception cannot make later frames look
    // nested.
    struct FrameEnd {
        bool& inFrame;
        ~FrameEnd() { inFrame = false; }
    } frameEnd{inFrame_};

    const double now = clock_.RealtimeSinceStartup();
    // A clock that steps back counts as no time passed, so time never runs backwards.
    const double elapsed = std::max(0.0, now - lastRealtime_);
    lastRealtime_ = now;
    unscaledDeltaTime_ = elapsed;
    unscaledTime_ += elapsed;
    // The scale is applied before the cap. With the defaults, a 0.5 s stall gives a deltaTime of
    // 1/3 s while unscaledDeltaTime stays 0.5.
    deltaTime_ = std::min(elapsed * timeScale_, maximumDeltaTime_);
    time_ += deltaTime_;
    ++frameCount_;

    queue_->Drain();
    RunHooks(FramePhase::Input);

    fixedAccumulator_ += deltaTime_;
    // Whole steps are taken and the rest is carried over. At 60 frames a second the first frame
    // holds 0.0167 s and runs no step; the second holds 0.0333, runs one and keeps 0.0133. A frame
    // capped at 1/3 s runs 16 steps, or 17 with enough time carried over.
    while (fixedAccumulator_ + kStepSlack >= fixedDeltaTime_) {
        // The slack may admit a step slightly too early, which would leave a tiny negative
        // remainder without the max.
        fixedAccumulator_ = std::max(0.0, fixedAccumulator_ - fixedDeltaTime_);
        fixedTime_ += fixedDeltaTime_;
        inFixedStep_ = true;
        RunHooks(FramePhase::FixedUpdate);
        inFixedStep_ = false;
    }

    RunHooks(FramePhase::Update);
    scheduler_->RunRoutinePhase();
    RunHooks(FramePhase::LateUpdate);
    RunHooks(FramePhase::EndOfFrame);
    scheduler_->RunEndOfFramePhase();
    Guarded("PlayerPrefs::EndFrame", [] { PlayerPrefs::EndFrame(); });
}

VirtualClock& Application::RequireVirtualClock(const char* caller) {
    if (virtualClock_ == nullptr) throw std::logic_error(std::string(caller) + " needs a VirtualClock");
    return *virtualClock_;
}

void Application::RunFrames(int count, double step) {
    VirtualClock& clock = RequireVirtualClock("RunFrames");
    // Quitting is checked between frames, so the frame in which Quit is called still runs to its
    // end.
    for (int i = 0; i < count && !quitting_; ++i) {
        clock.Advance(step);
        RunFrame();
    }
}

void Application::RunFor(double seconds, double step) {
    VirtualClock& clock = RequireVirtualClock("RunFor");
    if (!(step > 0)) throw std::invalid_argument("RunFor needs a positive step");
    double remaining = seconds;
    // RunFor(0.05, 0.02) runs frames of 0.02, 0.02 and 0.01 s. The slack keeps a rounding residue
    // from causing one more, almost empty frame.
    while (remaining > kStepSlack && !quitting_) {
        const double advance = std::min(step, remaining);
        clock.Advance(advance);
        RunFrame();
        remaining -= advance;
    }
}

// The predicate is tested before the deadline, so a condition that already holds costs no frame,
// and again right after each frame, so one met by a frame that overran the deadline still counts.
bool Application::PumpUntil(const std::function<bool()>& predicate, double realTimeoutSeconds) {
    using Wall = std::chrono::steady_clock;
    const auto deadline =
        Wall::now() + std::chrono::duration_cast<Wall::duration>(std::chrono::duration<double>(realTimeoutSeconds));
    for (;;) {
        if (predicate()) return true;
        if (Wall::now() >= deadline) return false;
        RunFrame();
        if (predicate()) return true;
        // Leaves the I/O threads the CPU on a busy machine.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Application::Quit() {
    if (quitting_) return;
    // Set before the handlers run, so a handler that calls Quit again returns at once. Saving has
    // its own Guarded call, so a throwing handler does not prevent it.
    quitting_ = true;
    Guarded("a quit handler", [this] { OnQuit.Raise(); });
    Guarded("PlayerPrefs::Save", [] { PlayerPrefs::Save(); });
}

void Application::SetFocus(bool hasFocus) {
    if (quitting_ || hasFocus_ == hasFocus) return;
    // Stored before raising, so handlers read the new state from HasFocus and a repeated report
    // from inside one is dropped.
    hasFocus_ = hasFocus;
    Guarded("a focus handler", [this, hasFocus] { OnFocus.Raise(hasFocus); });
}

void Application::SetPaused(bool paused) {
    if (quitting_ || paused_ == paused) return;
    paused_ = paused;
    Guarded("a pause handler", [this, paused] { OnPause.Raise(paused); });
}

void Application::EnterBackground() {
    SetFocus(false);
    SetPaused(true);
}

void Application::ReturnFromBackground() {
    SetPaused(false);
    SetFocus(true);
}

// --- Time -----------------------------------------------------------------------------

double Time::deltaTime() {
    const Application* app = Application::Current();
    return app ? app->deltaTime() : 0.0;
}
double Time::unscaledDeltaTime() {
    const Application* app = Application::Current();
    return app ? app->unscaledDeltaTime() : 0.0;
}
double Time::time() {
    const Application* app = Application::Current();
    return app ? app->time() : 0.0;
}
double Time::unscaledTime() {
    const Application* app = Application::Current();
    return app ? app->unscaledTime() : 0.0;
}
double Time::fixedTime() {
    const Application* app = Application::Current();
    return app ? app->fixedTime() : 0.0;
}
double Time::realtimeSinceStartup() {
    const Application* app = Application::Current();
    return app ? app->realtimeSinceStartup() : 0.0;
}
// Without an Application, this and the two getters for the fixed step and the cap return the
// values a new Application starts with; keep them in step with the initialisers in the class.
double Time::timeScale() {
    const Application* app = Application::Current();
    return app ? app->timeScale() : 1.0;
}
double Time::fixedDeltaTime() {
    const Application* app = Application::Current();
    return app ? app->fixedDeltaTime() : 0.02;
}
double Time::maximumDeltaTime() {
    const Application* app = Application::Current();
    return app ? app->maximumDeltaTime() : 1.0 / 3.0;
}
std::int64_t Time::frameCount() {
    const Application* app = Application::Current();
    return app ? app->frameCount() : 0;
}
// The setters do nothing while no Application lives; the value is not kept for the next one.
void Time::SetTimeScale(double scale) {
    if (Application* app = Application::Current()) app->SetTimeScale(scale);
}
void Time::SetFixedDeltaTime(double seconds) {
    if (Application* app = Application::Current()) app->SetFixedDeltaTime(seconds);
}
void Time::SetMaximumDeltaTime(double seconds) {
    if (Application* app = Application::Current()) app->SetMaximumDeltaTime(seconds);
}

}  // namespace engine
