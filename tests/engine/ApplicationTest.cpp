/*
 * Drives an Application over a VirtualClock frame by frame and checks what each frame does. Most
 * tests register hooks, queue posts or routines that write to a local log or counter, call
 * RunFrames with a chosen step, then compare what was recorded. Time and Application::Current()
 * read the live Application, and one can exist at a time, so each test builds its own and lets it
 * go at scope end. PumpUntil is the exception in timing: it waits on the wall clock while virtual
 * time stands still.
 */
#include "LoopTestSupport.h"

#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using looptest::LogCapture;

namespace {

// The await comes before the push, so starting the routine logs nothing by itself; an entry marks
// a resume by the frame loop. The log is passed by pointer because the coroutine frame keeps its
// parameters across suspensions, so the vector must outlive the routine.
Routine EveryFrame(std::vector<std::string>* log) {
    for (;;) {
        co_await NextFrame{};
        log->push_back("routine");
    }
}

Routine EveryEndOfFrame(std::vector<std::string>* log) {
    for (;;) {
        co_await EndOfFrame{};
        log->push_back("end-of-frame routine");
    }
}

}  // namespace

TEST(Application, AFrameRunsItsPhasesInTheirFixedOrder) {
    VirtualClock clock;
    Application app(clock);
    std::vector<std::string> log;
    // Added in reverse: the order must come from the phases, not from registration.
    app.AddHook(FramePhase::EndOfFrame, [&] { log.push_back("end-of-frame hook"); });
    app.AddHook(FramePhase::LateUpdate, [&] { log.push_back("late"); });
    app.AddHook(FramePhase::Update, [&] { log.push_back("update"); });
    app.AddHook(FramePhase::FixedUpdate, [&] { log.push_back("fixed"); });
    app.AddHook(FramePhase::Input, [&] { log.push_back("input"); });
    RoutineOwner owner;
    // Started before the per-frame routine although it must log after it: the awaited phase
    // decides, not the start order.
    StartRoutine(owner, EveryEndOfFrame(&log));
    StartRoutine(owner, EveryFrame(&log));
    // Posted last but expected first, since the queue is drained before the Input hooks run.
    app.Queue().Post([&] { log.push_back("queue"); });

    // 0.02 s is exactly one fixed step, so "fixed" appears once in the log.
    app.RunFrames(1, 0.02);

    // Routines resume after the hooks of their phase: "routine" falls between update and late, and
    // the end-of-frame routine follows the end-of-frame hook.
    EXPECT_EQ(log, (std::vector<std::string>{"queue", "input", "fixed", "update", "routine", "late",
                                             "end-of-frame hook", "end-of-frame routine"}));
}

TEST(Application, QueueRunsActionsInPostingOrderAndDefersThosePostedWhileDraining) {
    VirtualClock clock;
    Application app(clock);
    std::vector<int> ran;
    // The worker holds the shared queue rather than the Application and only posts. The push_back
    // calls run on the main thread inside RunFrames, so the vector needs no lock.
    std::thread worker([queue = app.SharedQueue(), &ran] {
        for (int i = 0; i < 500; ++i) queue->Post([&ran, i] { ran.push_back(i); });
    });
    // Joining before the next post puts all 500 worker actions ahead of the -1.
    worker.join();
    app.Queue().Post([&] {
        ran.push_back(-1);
        // Posted during the drain, so it waits for the next frame. An action that keeps reposting
        // itself therefore cannot hold a frame forever.
        Application::Current()->Queue().Post([&] { ran.push_back(-2); });
    });

    app.RunFrames(1);
    // 500 worker actions plus the -1; the -2 must not be here yet.
    ASSERT_EQ(ran.size(), 501u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(ran.back(), -1);

    app.RunFrames(1);
    EXPECT_EQ(ran.back(), -2);
}

// Each frame adds its scaled delta to an accumulator and FixedUpdate runs once per whole 0.02 s in
// it. With 0.01 s frames the first leaves 0.01 and runs nothing, the second reaches 0.02 and runs
// one step.
TEST(Application, FixedStepsFollowAccumulatedScaledTime) {
    struct Case {
        double step;
        double scale;
        // Also sets how many frames the case runs.
        std::vector<int> stepsPerFrame;
    };
    // In the stall row, 1/3 s holds 16 steps (0.32) and leaves about 0.0133; the next 1/3 s makes
    // about 0.3467, which holds 17.
    const std::vector<Case> cases = {
        {0.02, 1, {1, 1, 1}},
        {0.04, 1, {2, 2}},
        {0.01, 1, {0, 1, 0, 1}},
        {0.02, 0.5, {0, 1, 0, 1}},
        {0.02, 2, {2, 2}},
        {0.02, 0, {0, 0, 0}},
        // A one-second stall counts as 1/3 s: 16 steps, and the remainder carries over.
        {1.0, 1, {16, 17}},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        Application app(clock);
        app.SetTimeScale(c.scale);
        int steps = 0;
        // Stays negative when no step ran, as with a time scale of 0, and the delta check below is
        // then skipped.
        double deltaInStep = -1;
        app.AddHook(FramePhase::FixedUpdate, [&] {
            ++steps;
            // During FixedUpdate deltaTime reads as the fixed step, whatever the frame's own
            // length or scale.
            deltaInStep = Time::deltaTime();
        });
        std::vector<int> perFrame;
        for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
            steps = 0;
            app.RunFrames(1, c.step);
            perFrame.push_back(steps);
        }
        EXPECT_EQ(perFrame, c.stepsPerFrame) << "step " << c.step << " scale " << c.scale;
        if (deltaInStep >= 0) {
            EXPECT_DOUBLE_EQ(deltaInStep, 0.02);
        }
    }
}

TEST(Application, FrameTimeIsScaledCappedAndCounted) {
    struct Case {
        double step;
        double scale;
        double deltaTime;
    };
    // The cap of 1/3 s applies after scaling: 0.2 s at scale 3 is 0.6 s and is cut to 1/3, though
    // the raw step was below the cap.
    const std::vector<Case> cases = {{0.1, 1, 0.1}, {0.1, 0.5, 0.05}, {0.1, 0, 0}, {1.0, 1, 1.0 / 3.0}, {0.2, 3, 1.0 / 3.0}};
    for (const Case& c : cases) {
        VirtualClock clock;
        Application app(clock);
        // Set through the static Time, which must reach the live Application just as
        // app.SetTimeScale does.
        Time::SetTimeScale(c.scale);
        app.RunFrames(2, c.step);
        EXPECT_DOUBLE_EQ(Time::deltaTime(), c.deltaTime) << c.step << " x" << c.scale;
        EXPECT_DOUBLE_EQ(Time::time(), 2 * c.deltaTime);
        // The unscaled and realtime values ignore both the scale and the cap, so a 1 s frame
        // counts in full.
        EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), c.step);
        EXPECT_DOUBLE_EQ(Time::unscaledTime(), 2 * c.step);
        EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 2 * c.step);
        EXPECT_EQ(Time::frameCount(), 2);
    }
}

TEST(Application, PumpUntilRunsFramesWithoutMovingVirtualTime) {
    VirtualClock clock;
    Application app(clock);
    app.RunFrames(1, 0.25);
    bool delayedCallRan = false;
    // A tripwire: 1 ms of game time passing during either pump would fire this call.
    Invoke(0.001, [&] { delayedCallRan = true; });

    bool replied = false;
    // The flag is written by the queued action on the main thread, not by the io thread, so a
    // plain bool is enough.
    std::thread io([queue = app.SharedQueue(), &replied] { queue->Post([&replied] { replied = true; }); });
    EXPECT_TRUE(app.PumpUntil([&] { return replied; }, 30.0));
    io.join();
    // One frame from RunFrames and at least one pumped; the exact number depends on when the io
    // thread posts.
    EXPECT_GE(Time::frameCount(), 2);
    EXPECT_EQ(clock.RealtimeSinceStartup(), 0.25);
    EXPECT_EQ(Time::time(), 0.25);
    EXPECT_FALSE(delayedCallRan);

    const std::int64_t framesBefore = Time::frameCount();
    const auto wallStart = std::chrono::steady_clock::now();
    // The timeout is in wall seconds, so a condition that never holds must take at least 50 ms of
    // real time while frames keep running.
    EXPECT_FALSE(app.PumpUntil([] { return false; }, 0.05));
    EXPECT_GE(std::chrono::steady_clock::now() - wallStart, std::chrono::milliseconds(50));
    EXPECT_GT(Time::frameCount(), framesBefore);
    EXPECT_EQ(Time::time(), 0.25);
    EXPECT_FALSE(delayedCallRan);
}

TEST(Application, HooksRunInOrderSurviveChangesAndFailures) {
    VirtualClock clock;
    Application app(clock);
    LogCapture capture;
    std::vector<std::string> log;
    // Declared before the first hook, which captures it by reference, because the token exists
    // only once the second hook is added.
    Application::HookToken second = 0;
    app.AddHook(FramePhase::Update, [&] {
        log.push_back("first");
        app.RemoveHook(second);  // before its turn: not called this frame either
        app.AddHook(FramePhase::Update, [&] { log.push_back("added"); });
        // Thrown last so that the removal and the addition have already happened. The exception is
        // logged as one error and the later hooks still run.
        throw std::runtime_error("hook failed");
    });
    second = app.AddHook(FramePhase::Update, [&] { log.push_back("second"); });
    app.AddHook(FramePhase::Update, [&] { log.push_back("third"); });

    app.RunFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.Errors()[0].find("hook failed"), std::string::npos);

    log.clear();
    app.RunFrames(1);
    // The first hook adds another "added" this frame too, but a hook added during its own phase
    // waits a frame, so only the one from frame 1 shows.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "added"}));
    EXPECT_FALSE(app.RemoveHook(second));
}

TEST(Application, QuitRunsItsHandlersOnceAndStopsRunFrames) {
    VirtualClock clock;
    Application app(clock);
    int quitCalls = 0;
    app.OnQuit.Add([&] { ++quitCalls; });
    app.AddHook(FramePhase::Update, [&] {
        if (Time::frameCount() == 3) app.Quit();
    });
    // Ten frames are asked for, but the quit in frame 3 ends the run there.
    app.RunFrames(10);
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_EQ(Time::frameCount(), 3);
    // A repeated Quit must not call the handlers again.
    app.Quit();
    EXPECT_EQ(quitCalls, 1);
}

TEST(Application, OnlyOneIsLiveAtATime) {
    VirtualClock clock;
    {
        Application app(clock);
        EXPECT_EQ(Application::Current(), &app);
        // The constructor refuses while another Application is live, and the failed attempt must
        // leave the first one current.
        EXPECT_THROW(Application second(clock), std::logic_error);
        EXPECT_EQ(Application::Current(), &app);
    }
    EXPECT_EQ(Application::Current(), nullptr);
    // With no Application, Time falls back to a zero delta and a scale of 1.
    EXPECT_EQ(Time::deltaTime(), 0.0);
    EXPECT_EQ(Time::timeScale(), 1.0);
}

TEST(Application, LeavingAndComingBackRaiseFocusAndPauseInTheirOrderOnceEach) {
    VirtualClock clock;
    Application app(clock);
    std::vector<std::string> seen;
    app.OnFocus.Add([&](bool hasFocus) { seen.push_back(hasFocus ? "focus" : "unfocus"); });
    app.OnPause.Add([&](bool paused) { seen.push_back(paused ? "pause" : "resume"); });
    app.EnterBackground();
    app.EnterBackground();  // already away: nothing new
    app.ReturnFromBackground();
    app.SetFocus(false);  // a window losing focus without being minimised
    EXPECT_EQ(seen, (std::vector<std::string>{"unfocus", "pause", "resume", "focus", "unfocus"}));
    app.Quit();
    // Would normally add "focus"; after Quit the list stays at five entries.
    app.SetFocus(true);
    EXPECT_EQ(seen.size(), 5u) << "nothing after quitting";
}
