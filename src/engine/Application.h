#pragma once

#include "engine/Clock.h"
#include "engine/MainThreadQueue.h"
#include "engine/StaticEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Scheduler;

enum class FramePhase { Input, FixedUpdate, Update, LateUpdate, EndOfFrame };

// The main loop. One frame, always in this order:
//
//   1. frame time: frameCount goes up by one; unscaledDeltaTime is the time the clock
//      moved since the previous frame (since construction for the first frame);
//      deltaTime is that times timeScale, capped at maximumDeltaTime (1/3 s by
//      default) so a stall cannot make the fixed steps spiral;
//   2. the cross-thread queue is drained (actions posted during the drain wait a frame);
//   3. Input hooks;
//   4. fixed steps: FixedUpdate hooks, once per fixedDeltaTime (0.02 s by default) of
//      accumulated scaled time, so none while timeScale is 0; inside a step
//      Time::deltaTime() reads fixedDeltaTime and Time::time() the fixed time;
//   5. Update hooks;
//   6. the routine phase: delayed calls that are due, routines and task delays whose
//      wait is over, NextFrame and wait-until waits, all in the order they were
//      registered (a wait registered during this frame is looked at next frame);
//   7. LateUpdate hooks;
//   8. EndOfFrame hooks (the front end draws here), then routines waiting for the end
//      of the frame, then PlayerPrefs::EndFrame() commits the frame's changes.
//
// Hooks of a phase run in the order they were added. An exception escaping a hook,
// a queued action or a delayed call is logged through Console::Error and the frame
// goes on.
//
// There is one live Application at a time (Current()); tests make one per test.
// Everything here is main-thread only except SharedQueue()->Post.
class Application {
public:
    using HookToken = std::uint64_t;

    // Throws std::logic_error when another Application is live.
    explicit Application(Clock& clock);
    // Stops every routine, destroys every task coroutine still pending and drops the
    // queued actions; nothing is resumed afterwards.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();

    Clock& GetClock() { return clock_; }
    Scheduler& GetScheduler() { return *scheduler_; }
    MainThreadQueue& Queue() { return *queue_; }
    // For threads that may outlive this Application: posting to a closed queue is a no-op.
    std::shared_ptr<MainThreadQueue> SharedQueue() const { return queue_; }

    // Runs one frame with the time the clock moved since the last frame.
    void RunFrame();
    // Virtual clock only (std::logic_error otherwise): advance by step, run a frame,
    // count times; stops early once Quit was called.
    void RunFrames(int count, double step = 1.0 / 60.0);
    // Virtual clock only: runs frames of step seconds (the last one shorter when
    // needed) until exactly `seconds` of virtual time have passed.
    void RunFor(double seconds, double step = 1.0 / 60.0);
    // Runs frames without moving the virtual clock until the predicate holds or
    // realTimeoutSeconds of wall-clock time have passed; returns whether it held. For
    // tests waiting on loopback I/O: a busy machine can never turn a reply into a
    // virtual-time time-out. Yields the CPU briefly between frames.
    bool PumpUntil(const std::function<bool()>& predicate, double realTimeoutSeconds);

    // Hooks for the scene system. A hook added during its own phase first runs the
    // next time that phase runs; one removed before its turn is not called.
    HookToken AddHook(FramePhase phase, std::function<void()> callback);
    bool RemoveHook(HookToken token);

    double deltaTime() const;
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double time() const;
    double unscaledTime() const { return unscaledTime_; }
    double fixedTime() const { return fixedTime_; }
    // Read from the clock at the moment of the call, unlike the frame values.
    double realtimeSinceStartup() const { return clock_.RealtimeSinceStartup(); }
    double timeScale() const { return timeScale_; }
    double fixedDeltaTime() const { return fixedDeltaTime_; }
    double maximumDeltaTime() const { return maximumDeltaTime_; }
    // Frames begun so far: 0 before the first frame, N during and after frame N.
    std::int64_t frameCount() const { return frameCount_; }
    bool InFrame() const { return inFrame_; }

    // Negative and non-finite scales become 0.
    void SetTimeScale(double scale);
    // Ignored (with a warning) unless positive and finite.
    void SetFixedDeltaTime(double seconds);
    void SetMaximumDeltaTime(double seconds);

    // Raises OnQuit, then PlayerPrefs::Save(). Only the first call does anything; the
    // driver stops running frames once IsQuitting() is true.
    void Quit();
    bool IsQuitting() const { return quitting_; }
    StaticEvent<> OnQuit;

    // The front end reports the player leaving and coming back. Leaving raises
    // OnFocus(false) then OnPause(true); coming back OnPause(false) then OnFocus(true).
    // A report that changes nothing (focus lost twice) is dropped, and so is any once
    // quitting has begun. A front end that only knows one of the two (a window losing
    // focus without being minimised) calls SetFocus or SetPaused alone.
    void SetFocus(bool hasFocus);
    void SetPaused(bool paused);
    void EnterBackground();
    void ReturnFromBackground();
    bool HasFocus() const { return hasFocus_; }
    bool IsPaused() const { return paused_; }
    StaticEvent<bool> OnFocus;
    StaticEvent<bool> OnPause;

private:
    struct Hook {
        HookToken token;
        std::function<void()> callback;
        bool removed;
    };
    struct HookList {
        std::vector<Hook> hooks;
        std::vector<Hook> added;  // added while the list runs
        bool running = false;
    };

    void RunHooks(FramePhase phase);
    VirtualClock& RequireVirtualClock(const char* caller);

    Clock& clock_;
    VirtualClock* virtualClock_;
    std::shared_ptr<MainThreadQueue> queue_;
    std::unique_ptr<Scheduler> scheduler_;
    std::array<HookList, 5> hooks_;
    HookToken nextHookToken_ = 0;

    double lastRealtime_;
    double deltaTime_ = 0;
    double unscaledDeltaTime_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    double fixedTime_ = 0;
    double fixedAccumulator_ = 0;
    double timeScale_ = 1.0;
    double fixedDeltaTime_ = 0.02;
    double maximumDeltaTime_ = 1.0 / 3.0;
    std::int64_t frameCount_ = 0;
    bool inFrame_ = false;
    bool inFixedStep_ = false;
    bool quitting_ = false;
    bool hasFocus_ = true;
    bool paused_ = false;
};

}  // namespace engine
