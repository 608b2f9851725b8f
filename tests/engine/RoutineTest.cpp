/*
 * Checks when coroutine routines and delayed calls resume, in what order, and how they end: by
 * finishing, by throwing, by being stopped, or by losing their owner. The coroutines at the top
 * record the frame number at each step. Each test drives an Application on a virtual clock, frame
 * by frame with a chosen length, so that the expected frame numbers are exact. Routines belong to
 * a RoutineOwner, and stopping or destroying the owner ends them.
 */
#include "LoopTestSupport.h"

#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Task.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;
using looptest::DestroyFlag;
using looptest::LogCapture;

namespace {

// Tags an entry with the current frame, as in "next@1", so one string comparison checks both order
// and timing.
std::string At(const std::string& what) { return what + "@" + std::to_string(Time::frameCount()); }

// Leaves resumedAt untouched until the wait ends, so the caller's initial -1 means that it has not
// resumed.
Routine WaitOnce(TimeKind kind, double seconds, std::int64_t* resumedAt) {
    if (kind == TimeKind::Scaled) {
        co_await WaitForSeconds(seconds);
    } else {
        co_await WaitForSecondsRealtime(seconds);
    }
    *resumedAt = Time::frameCount();
}

// Goes through the short waits one after another; each stamp shows the frame in which the wait
// before it ended.
Routine Stamps(std::vector<std::string>* log) {
    log->push_back(At("start"));
    co_await NextFrame{};
    log->push_back(At("next"));
    co_await EndOfFrame{};
    log->push_back(At("end"));
    co_await WaitForSeconds(0);
    log->push_back(At("zero"));
}

Routine UntilFlag(const bool* flag, std::int64_t* resumedAt) {
    co_await WaitUntil([flag] { return *flag; });
    *resumedAt = Time::frameCount();
}

// Waits half a second, then either finishes or throws, so that Parent can be tested with both
// outcomes.
Routine Child(std::vector<std::string>* log, bool fail) {
    log->push_back(At("child"));
    co_await WaitForSeconds(0.5);
    if (fail) throw std::out_of_range("child failed");
    log->push_back(At("child done"));
}

Task<int> Answer(double seconds) {
    co_await Delay(seconds);
    co_return 42;
}

// Awaits a child that succeeds, a child that throws, and a task with a value. The child's
// exception must come out of the co_await for the catch to see it.
Routine Parent(std::vector<std::string>* log) {
    log->push_back(At("parent"));
    co_await Child(log, false);
    log->push_back(At("parent resumed"));
    try {
        co_await Child(log, true);
    } catch (const std::out_of_range& e) {
        log->push_back(At(std::string("caught ") + e.what()));
    }
    const int answer = co_await Answer(0.25);
    log->push_back(At("answer " + std::to_string(answer)));
}

// Takes the name by value so that the coroutine frame owns it. A reference to the caller's
// temporary would dangle once the routine had suspended.
Routine Named(std::string name, double seconds, std::vector<std::string>* log) {
    co_await WaitForSeconds(seconds);
    log->push_back(name);
}

Routine ThrowsAfterAFrame() {
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

Routine ThrowsAtOnce() {
    throw std::runtime_error("early boom");
    // Not reached, but its presence makes this function a coroutine. Without it the throw would
    // hit the caller directly instead of happening inside a routine.
    co_return;
}

// Has no end of its own; the count tells how many frames it was resumed in.
Routine Ticks(int* count) {
    for (;;) {
        co_await NextFrame{};
        ++*count;
    }
}

enum class Wait { Seconds, Realtime, NextFrame, EndOfFrame, Until, Delay, Task };

// Repeats one kind of wait and counts the resumes. The flag is a local of the coroutine, so it
// reports the moment the coroutine frame is destroyed, wherever the routine is suspended.
Routine Watched(Wait wait, Task<int> never, bool* destroyed, int* resumes) {
    DestroyFlag flag{destroyed};
    for (;;) {
        switch (wait) {
            case Wait::Seconds: co_await WaitForSeconds(0.05); break;
            case Wait::Realtime: co_await WaitForSecondsRealtime(0.05); break;
            case Wait::NextFrame: co_await NextFrame{}; break;
            case Wait::EndOfFrame: co_await EndOfFrame{}; break;
            // The predicate already holds, yet the wait must still suspend: otherwise this loop
            // would spin without giving control back.
            case Wait::Until: co_await WaitUntil([] { return true; }); break;
            case Wait::Delay: co_await Delay(0.05); break;
            case Wait::Task:
                // Stays suspended until the test completes the task, which it does after stopping
                // the routine.
                co_await never;
                ++*resumes;
                co_return;
        }
        ++*resumes;
    }
}

// Gets the address of the test's owner pointer so that it can destroy its own owner from inside.
Routine DestroysItsOwner(std::unique_ptr<RoutineOwner>* owner, bool* destroyed, bool* resumedAfter) {
    DestroyFlag flag{destroyed};
    co_await NextFrame{};
    // The routine is running at this moment, so its frame cannot be freed here. It has to survive
    // until the next co_await, where it is destroyed instead of being resumed.
    owner->reset();
    co_await NextFrame{};
    *resumedAfter = true;
}

}  // namespace

// Scaled waits advance by frame length times scale: at 0.5 a frame adds 0.05 s, so 1 s takes 20
// frames, and at 0 it is not reached. Unscaled waits take 10 frames whatever the scale.
TEST(Routine, TimedWaitsFollowTheirClockUnderTimeScale) {
    struct Case {
        TimeKind kind;
        double scale;
        std::int64_t resumedAt;  // -1: not within 40 frames
    };
    // Frames of 0.1 s, waits of 1 s.
    const std::vector<Case> cases = {
        {TimeKind::Scaled, 1, 10},  {TimeKind::Scaled, 0.5, 20},  {TimeKind::Scaled, 2, 5},
        {TimeKind::Scaled, 0, -1},  {TimeKind::Unscaled, 0, 10},  {TimeKind::Unscaled, 0.5, 10},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        Application app(clock);
        app.SetTimeScale(c.scale);
        // Declared after the application, so it is destroyed first, while the scheduler still
        // exists. The other tests keep this order too.
        RoutineOwner owner;
        std::int64_t resumedAt = -1;
        StartRoutine(owner, WaitOnce(c.kind, 1.0, &resumedAt));
        app.RunFrames(40, 0.1);
        EXPECT_EQ(resumedAt, c.resumedAt) << (c.kind == TimeKind::Scaled ? "scaled" : "unscaled") << " x" << c.scale;
    }
}

// NextFrame ends in frame 1. EndOfFrame, awaited from there, ends in that same frame, and the
// zero-second wait registered at its end lasts until frame 2.
TEST(Routine, NextFrameEndOfFrameAndZeroWaitsLastUntilTheNextFrame) {
    VirtualClock clock;
    Application app(clock);
    RoutineOwner owner;
    std::vector<std::string> outside, fromUpdate;
    StartRoutine(owner, Stamps(&outside));
    app.AddHook(FramePhase::Update, [&] {
        // The hook runs in each frame; the comparison makes it start the routine once.
        if (Time::frameCount() == 3) StartRoutine(owner, Stamps(&fromUpdate));
    });
    app.RunFrames(6);
    EXPECT_EQ(outside, (std::vector<std::string>{"start@0", "next@1", "end@1", "zero@2"}));
    // Started inside frame 3, before its routine phase: none of its waits ends in frame 3.
    EXPECT_EQ(fromUpdate, (std::vector<std::string>{"start@3", "next@4", "end@4", "zero@5"}));
}

TEST(Routine, WaitUntilResumesInTheFrameThePredicateHolds) {
    VirtualClock clock;
    Application app(clock);
    RoutineOwner owner;
    bool flag = false;
    std::int64_t resumedAt = -1;
    StartRoutine(owner, UntilFlag(&flag, &resumedAt));
    // The flag is set during Update of frame 5 and the routine resumes in frame 5, so the
    // predicate is tested after Update. The first four frames must leave it waiting.
    app.AddHook(FramePhase::Update, [&] { flag = Time::frameCount() >= 5; });
    app.RunFrames(4);
    EXPECT_EQ(resumedAt, -1);
    app.RunFrames(4);
    EXPECT_EQ(resumedAt, 5);
}

TEST(Routine, NestedRoutinesAndTasksResumeTheParentWithTheirOutcome) {
    VirtualClock clock;
    Application app(clock);
    RoutineOwner owner;
    std::vector<std::string> log;
    const RoutineHandle handle = StartRoutine(owner, Parent(&log));
    // With frames of 0.25 s each child takes two frames. The first ends in frame 2, the parent
    // resumes and starts the second child in that same frame, that one throws in frame 4, and the
    // 0.25 s task ends in frame 5.
    app.RunFrames(8, 0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"parent@0", "child@0", "child done@2", "parent resumed@2", "child@2",
                                             "caught child failed@4", "answer 42@5"}));
    EXPECT_FALSE(IsRoutineRunning(handle));
    EXPECT_EQ(app.GetScheduler().RoutineCount(), 0u);
}

TEST(Routine, DueWaitsResumeInTheOrderTheyWereRegistered) {
    VirtualClock clock;
    Application app(clock);
    RoutineOwner owner;
    std::vector<std::string> log;
    StartRoutine(owner, Named("a", 0.3, &log));
    // A delayed call takes its place in the same order as the routines. By wake time "b" would run
    // first, with 0.05 s.
    Invoke(0.2, [&] { log.push_back("call"); });
    StartRoutine(owner, Named("b", 0.05, &log));
    StartRoutine(owner, Named("c", 0.2, &log));
    app.RunFrames(1, 0.3);  // all due in one frame: registration order, not wake time
    EXPECT_EQ(log, (std::vector<std::string>{"a", "call", "b", "c"}));
}

TEST(Routine, AnExceptionEndsOnlyThatRoutineAndIsLogged) {
    VirtualClock clock;
    Application app(clock);
    // Must exist before the first StartRoutine, because ThrowsAtOnce fails during that call and
    // its error is logged there.
    LogCapture capture;
    RoutineOwner owner;
    int ticks = 0;
    const RoutineHandle early = StartRoutine(owner, ThrowsAtOnce());
    const RoutineHandle late = StartRoutine(owner, ThrowsAfterAFrame());
    StartRoutine(owner, Ticks(&ticks));
    // The routine has already ended when StartRoutine returns. Its exception went to the log and
    // not to the caller.
    EXPECT_FALSE(IsRoutineRunning(early));
    EXPECT_TRUE(IsRoutineRunning(late));
    app.RunFrames(3);
    EXPECT_FALSE(IsRoutineRunning(late));
    // The third routine ticks in all three frames, so the failure of another routine with the same
    // owner does not stop it.
    EXPECT_EQ(ticks, 3);
    const auto errors = capture.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("early boom"), std::string::npos);
    EXPECT_NE(errors[1].find("boom"), std::string::npos);
}

// Crosses four ways of stopping with seven kinds of wait. Whatever the routine is suspended on,
// its frame must be gone when the stop call returns, and nothing that comes due later may touch
// it.
TEST(Routine, StoppedRoutinesAreDestroyedAtOnceAndNeverResumed) {
    struct Stop {
        const char* how;
        std::function<void(std::unique_ptr<RoutineOwner>&, RoutineHandle)> stop;
    };
    const std::vector<Stop> stops = {
        {"StopRoutine", [](auto&, RoutineHandle h) { EXPECT_TRUE(StopRoutine(h)); }},
        {"StopAllRoutines", [](auto& owner, RoutineHandle) { StopAllRoutines(*owner); }},
        {"disable", [](auto& owner, RoutineHandle) { owner->SetRoutinesEnabled(false); }},
        {"destroy", [](auto& owner, RoutineHandle) { owner.reset(); }},
    };
    const std::vector<std::pair<const char*, Wait>> waits = {
        {"seconds", Wait::Seconds}, {"realtime", Wait::Realtime}, {"next frame", Wait::NextFrame},
        {"end of frame", Wait::EndOfFrame}, {"wait until", Wait::Until}, {"task delay", Wait::Delay}, {"task", Wait::Task}};
    for (const Stop& stop : stops) {
        for (const auto& [waitName, wait] : waits) {
            SCOPED_TRACE(std::string(stop.how) + " while waiting on " + waitName);
            VirtualClock clock;
            Application app(clock);
            LogCapture capture;
            auto owner = std::make_unique<RoutineOwner>();
            // A separate owner, so that stopping everything on the first one must leave this
            // routine running.
            RoutineOwner bystander;
            TaskCompletionSource<int> never;
            bool destroyed = false;
            int resumes = 0;
            int bystanderTicks = 0;
            const RoutineHandle handle = StartRoutine(*owner, Watched(wait, never.Task(), &destroyed, &resumes));
            StartRoutine(bystander, Ticks(&bystanderTicks));
            app.RunFrames(3, 0.1);
            // Frames of 0.1 s are long enough for the 0.05 s waits, so every kind has resumed by
            // now except the task, which nobody has completed.
            EXPECT_EQ(resumes > 0, wait != Wait::Task);

            const int resumesBefore = resumes;
            stop.stop(owner, handle);
            // Checked before another frame runs: destruction may not be put off until the next
            // update.
            EXPECT_TRUE(destroyed);
            EXPECT_FALSE(IsRoutineRunning(handle));
            EXPECT_FALSE(StopRoutine(handle));
            // Completes the task after its waiter was destroyed. The completion must not resume
            // the dead coroutine.
            never.TrySetResult(1);
            app.RunFrames(5, 0.1);
            EXPECT_EQ(resumes, resumesBefore);
            // Three frames before the stop and five after it: the bystander missed none.
            EXPECT_EQ(bystanderTicks, 8);
            EXPECT_EQ(app.GetScheduler().RoutineCount(), 1u);
            // True just for the "disable" case, as "destroy" leaves a null pointer. A disabled
            // owner turns down a new routine with an empty handle and one warning.
            if (owner && !owner->RoutinesEnabled()) {
                EXPECT_FALSE(StartRoutine(*owner, Ticks(&resumes)));
                EXPECT_EQ(capture.Warnings().size(), 1u);
            }
        }
    }
}

TEST(Routine, ARoutineThatDestroysItsOwnerStopsAtItsNextSuspension) {
    VirtualClock clock;
    Application app(clock);
    auto owner = std::make_unique<RoutineOwner>();
    bool destroyed = false;
    bool resumedAfter = false;
    StartRoutine(*owner, DestroysItsOwner(&owner, &destroyed, &resumedAfter));
    // One frame is enough: the routine resumes, resets its owner, reaches its second co_await and
    // is destroyed there.
    app.RunFrames(1);
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(destroyed);
    app.RunFrames(3);
    EXPECT_FALSE(resumedAfter);
    EXPECT_EQ(app.GetScheduler().RoutineCount(), 0u);
}

// With frames of 0.25 s, 1 s takes 4 frames at full speed and 8 at half speed, when each adds
// 0.125 s. At scale 0 the scaled call is still waiting after all 12 frames.
TEST(DelayedCall, FiresOnItsClockAndNotOnceCancelled) {
    struct Case {
        TimeKind kind;
        double scale;
        std::int64_t firedAt;
    };
    // Frames of 0.25 s, calls after 1 s.
    const std::vector<Case> cases = {{TimeKind::Scaled, 1, 4},
                                     {TimeKind::Scaled, 0.5, 8},
                                     {TimeKind::Scaled, 0, -1},
                                     {TimeKind::Unscaled, 0, 4},
                                     {TimeKind::Unscaled, 0.5, 4}};
    for (const Case& c : cases) {
        VirtualClock clock;
        Application app(clock);
        app.SetTimeScale(c.scale);
        std::int64_t firedAt = -1;
        bool cancelledRan = false;
        const InvokeHandle call = Invoke(1.0, [&] { firedAt = Time::frameCount(); }, c.kind);
        const InvokeHandle cancelled = Invoke(1.0, [&] { cancelledRan = true; }, c.kind);
        EXPECT_TRUE(CancelInvoke(cancelled));
        // A second cancel of the same handle finds nothing left to cancel and reports false.
        EXPECT_FALSE(CancelInvoke(cancelled));
        app.RunFrames(12, 0.25);
        EXPECT_EQ(firedAt, c.firedAt) << (c.kind == TimeKind::Scaled ? "scaled" : "unscaled") << " x" << c.scale;
        EXPECT_FALSE(cancelledRan);
        // The call stays pending exactly when it has not fired.
        EXPECT_EQ(app.GetScheduler().IsInvokePending(call), c.firedAt < 0);
    }
}

TEST(DelayedCall, ACallCancelledByAnEarlierOneInTheSameFrameDoesNotRun) {
    VirtualClock clock;
    Application app(clock);
    std::vector<std::string> ran;
    // Declared ahead of both calls because the first one captures it by reference; it is filled in
    // before any frame runs.
    InvokeHandle second;
    Invoke(0.5, [&] {
        ran.push_back("first");
        // Both calls are due in the same frame, so this cancel comes while due calls are already
        // being run and must still take effect.
        CancelInvoke(second);
    });
    second = Invoke(0.5, [&] { ran.push_back("second"); });
    auto owner = std::make_unique<RoutineOwner>();
    Invoke(*owner, 0.5, [&] { ran.push_back("owned"); });
    // Destroying the owner cancels the calls made on its behalf, so "owned" is not in the expected
    // list.
    owner.reset();
    app.RunFrames(2, 0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}
