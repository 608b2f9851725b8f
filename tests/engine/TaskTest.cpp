/*
 * Checks coroutine tasks, completion sources and cancellation on an Application driven by a
 * virtual clock. Small coroutines delay, fail or wait, and Record and RecordVoid await them and
 * note in an Arrival how, on which frame and on which thread the outcome came. Time passes in
 * steps that the test picks, so the exact frame can be asserted. What another thread completes or
 * cancels is carried over to the main loop, and frames still pending at the end are destroyed with
 * the Application.
 */
#include "LoopTestSupport.h"

#include "engine/Application.h"
#include "engine/CancellationToken.h"
#include "engine/Routine.h"
#include "engine/Task.h"
#include "engine/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using looptest::DestroyFlag;
using looptest::LogCapture;

namespace {

// Carries a field its base lacks, so a copy sliced to std::runtime_error on its way through a task
// would lose the status and show.
struct TeamOperationError : std::runtime_error {
    TeamOperationError(const std::string& what, int status) : std::runtime_error(what), httpStatus(status) {}
    int httpStatus;
};

Task<int> AnswerAfter(double seconds) {
    co_await Delay(seconds);
    co_return 42;
}

Task<int> FailsNextFrame(std::exception_ptr fault) {
    co_await NextFrameAsync();
    std::rethrow_exception(fault);
}

Task<int> PlusOne(Task<int> inner) {
    // A fault in inner is thrown out of this await, so the addition is skipped and the same
    // exception ends this task.
    const int value = co_await std::move(inner);
    co_return value + 1;
}

Task<void> SetsAfter(double seconds, bool* done) {
    co_await Delay(seconds);
    *done = true;
}

Task<void> AwaitsForever(Task<int> never, bool* destroyed, bool* resumed) {
    // Lives in the coroutine frame, so the flag reports the frame's destruction even when the body
    // never gets past the await.
    DestroyFlag flag{destroyed};
    co_await never;
    *resumed = true;
}

struct CompletesOnDestruction {
    TaskCompletionSource<int> source;
    // Runs while the frame that holds it is being torn down, so a task is completed in the middle
    // of the shutdown.
    ~CompletesOnDestruction() { source.TrySetResult(1); }
};

Task<void> CompletesWhenDestroyed(TaskCompletionSource<int> source, Task<int> never) {
    CompletesOnDestruction completer{source};
    co_await never;
}

Task<int> FailsAfter(double seconds, const char* message) {
    co_await Delay(seconds);
    throw std::runtime_error(message);
}

Task<int> FailsAtOnce() {
    throw std::invalid_argument("no team id");
    // Never reached, but the keyword makes this a coroutine: without it the throw would leave the
    // call itself instead of being stored in the task.
    co_return 0;
}

// Where and when the awaited outcome arrived.
struct Arrival {
    bool done = false;
    bool canceled = false;
    std::string error;
    int value = 0;
    std::int64_t frame = -1;
    std::thread::id thread;
};

Task<void> Record(Task<int> task, Arrival* arrival) {
    try {
        arrival->value = co_await std::move(task);
    } catch (const OperationCanceledException&) {
        arrival->canceled = true;
    } catch (const std::exception& e) {
        arrival->error = e.what();
    }
    // Reached after a value, a cancellation or a failure alike, so done says that the awaiter
    // resumed, not that it succeeded.
    arrival->done = true;
    arrival->frame = Time::frameCount();
    arrival->thread = std::this_thread::get_id();
}

Task<void> RecordVoid(Task<void> task, Arrival* arrival) {
    try {
        co_await std::move(task);
    } catch (const OperationCanceledException&) {
        arrival->canceled = true;
    } catch (const std::exception& e) {
        arrival->error = e.what();
    }
    arrival->done = true;
    arrival->frame = Time::frameCount();
    arrival->thread = std::this_thread::get_id();
}

Routine RecordInRoutine(Task<int> task, int* value, std::thread::id* thread) {
    *value = co_await task;
    *thread = std::this_thread::get_id();
}

class LoopTest : public ::testing::Test {
protected:
    VirtualClock clock;
    Application app{clock};
};

}  // namespace

TEST_F(LoopTest, TaskValuesFlowThroughAwaitsAndStartEagerly) {
    Task<int> answer = PlusOne(AnswerAfter(1.0));
    EXPECT_FALSE(answer.IsCompleted());
    EXPECT_THROW(answer.Result(), std::logic_error);
    // Nine frames of 0.1 s fall short of the delay; the tenth, below, reaches 1.0 s and both tasks
    // finish in it, giving 42 + 1.
    app.RunFor(0.9, 0.1);
    EXPECT_FALSE(answer.IsCompleted());
    app.RunFor(0.1, 0.1);
    ASSERT_TRUE(answer.IsCompletedSuccessfully());
    EXPECT_EQ(answer.Result(), 43);

    bool done = false;
    { Task<void> dropped = SetsAfter(0.5, &done); }  // nobody holds it: it runs anyway
    // One frame is left: the tasks above have finished, and the dropped one stays alive without
    // its handle until its delay is over.
    EXPECT_EQ(detail::PendingTaskFrameCount(), 1u);
    app.RunFor(0.5, 0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(detail::PendingTaskFrameCount(), 0u);
}

TEST_F(LoopTest, AwaitingAFaultedTaskRethrowsTheVeryExceptionItStored) {
    const std::vector<std::exception_ptr> faults = {
        std::make_exception_ptr(std::invalid_argument("bad argument")),
        std::make_exception_ptr(TeamOperationError("team full", 409)),
        std::make_exception_ptr(OperationCanceledException()),
    };
    // FailsNextFrame stores the fault and PlusOne passes it on, so the pointer crosses two tasks
    // before it is compared.
    for (const std::exception_ptr& fault : faults) {
        Task<int> outer = PlusOne(FailsNextFrame(fault));
        app.RunFrames(1);
        ASSERT_TRUE(outer.IsCompleted());
        EXPECT_FALSE(outer.IsCompletedSuccessfully());
        EXPECT_EQ(outer.Exception(), fault);  // the same object, not a sliced copy
    }
    Task<int> team = PlusOne(FailsNextFrame(faults[1]));
    app.RunFrames(1);
    EXPECT_TRUE(team.IsFaulted());
    try {
        (void)team.Result();
        ADD_FAILURE() << "no exception";
    } catch (const TeamOperationError& e) {
        EXPECT_EQ(e.httpStatus, 409);
    }
    // An OperationCanceledException that escapes a coroutine ends it as canceled, and such a task
    // does not count as faulted.
    Task<int> canceled = PlusOne(FailsNextFrame(faults[2]));
    app.RunFrames(1);
    EXPECT_TRUE(canceled.IsCanceled());
    EXPECT_FALSE(canceled.IsFaulted());
}

TEST_F(LoopTest, CompletionSourceKeepsOnlyTheFirstOutcome) {
    using Source = TaskCompletionSource<int>;
    struct Outcome {
        const char* name;
        std::function<bool(Source&)> set;
        std::function<void(const Task<int>&)> check;
    };
    const std::vector<Outcome> outcomes = {
        {"result", [](Source& s) { return s.TrySetResult(7); },
         [](const Task<int>& t) { EXPECT_EQ(t.Result(), 7); }},
        {"exception", [](Source& s) { return s.TrySetException(std::out_of_range("gone")); },
         [](const Task<int>& t) { EXPECT_THROW((void)t.Result(), std::out_of_range); }},
        {"canceled", [](Source& s) { return s.TrySetCanceled(); },
         [](const Task<int>& t) { EXPECT_TRUE(t.IsCanceled()); }},
    };
    for (const Outcome& first : outcomes) {
        for (const Outcome& second : outcomes) {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            Source source;
            Arrival arrival;
            Task<void> waiter = Record(source.Task(), &arrival);
            EXPECT_TRUE(first.set(source));
            EXPECT_FALSE(second.set(source));
            EXPECT_TRUE(arrival.done);  // completed on the main thread: resumed at once
            // Read after the second attempt, so it also shows that the refused outcome changed
            // nothing.
            first.check(source.Task());
        }
    }
}

TEST_F(LoopTest, CancellingADelayFaultsItsAwaiterAtOnce) {
    CancellationTokenSource cts;
    Arrival arrival;
    Task<void> waiter = RecordVoid(Delay(10.0, cts.Token()), &arrival);
    app.RunFrames(3);
    EXPECT_FALSE(arrival.done);
    cts.Cancel();
    // No frame has run since Cancel, so the awaiter was resumed inside that call; hence frame 3
    // below.
    EXPECT_TRUE(arrival.done);
    EXPECT_TRUE(arrival.canceled);
    EXPECT_EQ(arrival.frame, 3);

    Task<void> already = Delay(1.0, cts.Token());
    EXPECT_TRUE(already.IsCanceled());
    Task<void> until = WaitUntil([] { return false; }, cts.Token());
    EXPECT_TRUE(until.IsCanceled());
}

TEST_F(LoopTest, CancelAfterRunsOnUnscaledEngineTimeAndALaterCallReplacesIt) {
    app.SetTimeScale(0);  // a paused game must not hold back a time-out
    CancellationTokenSource cts;
    Arrival arrival;
    Task<void> waiter = RecordVoid(DelayRealtime(100.0, cts.Token()), &arrival);
    cts.CancelAfter(1.0);
    app.RunFor(0.5, 0.1);
    cts.CancelAfter(2.0);  // now 2 s from t = 0.5
    // Ends at 2.4 s, well past the first deadline of 1.0 s, which must not fire.
    app.RunFor(1.9, 0.1);
    EXPECT_FALSE(cts.IsCancellationRequested());
    // Reaches 2.5 s in frame 5 + 19 + 1 = 25.
    app.RunFor(0.1, 0.1);
    EXPECT_TRUE(cts.IsCancellationRequested());
    EXPECT_TRUE(arrival.canceled);
    EXPECT_EQ(arrival.frame, 25);
}

TEST_F(LoopTest, LinkedSourcesFollowTheirParentsButNotTheOtherWay) {
    struct Case {
        const char* cancel;
        bool a, b, linked;
    };
    const std::vector<Case> cases = {
        {"a", true, false, true}, {"b", false, true, true}, {"linked", false, false, true}, {"none", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel);
        CancellationTokenSource a, b;
        CancellationTokenSource linked = CancellationTokenSource::CreateLinkedTokenSource(a.Token(), b.Token());
        int linkedCallbacks = 0;
        // Kept in a variable because a registration that is destroyed takes its callback with it.
        auto registration = linked.Token().Register([&] { ++linkedCallbacks; });
        const std::string which = c.cancel;
        if (which == "a") a.Cancel();
        if (which == "b") b.Cancel();
        if (which == "linked") linked.Cancel();
        EXPECT_EQ(a.IsCancellationRequested(), c.a);
        EXPECT_EQ(b.IsCancellationRequested(), c.b);
        EXPECT_EQ(linked.IsCancellationRequested(), c.linked);
        EXPECT_EQ(linkedCallbacks, c.linked ? 1 : 0);
    }
    CancellationTokenSource done;
    done.Cancel();
    EXPECT_TRUE(CancellationTokenSource::CreateLinkedTokenSource(done.Token(), CancellationToken::None())
                    .IsCancellationRequested());
}

TEST_F(LoopTest, TokenCallbacksRunInOrderUnlessUnregistered) {
    LogCapture capture;
    CancellationTokenSource cts;
    std::vector<std::string> calls;
    auto first = cts.Token().Register([&] { calls.push_back("first"); });
    auto removed = cts.Token().Register([&] { calls.push_back("removed"); });
    // Its exception is logged, the one error expected below, and does not keep last from running.
    auto throws = cts.Token().Register([&] {
        calls.push_back("throws");
        throw std::runtime_error("callback failed");
    });
    // Optional so that reset() can destroy the registration early, which unregisters like an
    // explicit call.
    std::optional<CancellationTokenRegistration> dropped = cts.Token().Register([&] { calls.push_back("dropped"); });
    auto last = cts.Token().Register([&] { calls.push_back("last"); });
    EXPECT_TRUE(removed.Unregister());
    EXPECT_FALSE(removed.Unregister());
    dropped.reset();

    cts.Cancel();
    cts.Cancel();
    // Registering on a canceled token runs the callback at once.
    auto afterwards = cts.Token().Register([&] { calls.push_back("afterwards"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "throws", "last", "afterwards"}));
    EXPECT_EQ(capture.Errors().size(), 1u);
    EXPECT_FALSE(first.Unregister());  // it already ran
    EXPECT_THROW(cts.Token().ThrowIfCancellationRequested(), OperationCanceledException);
}

TEST_F(LoopTest, CompletionFromAnotherThreadResumesOnTheMainLoop) {
    TaskCompletionSource<int> source;
    Arrival viaTask;
    Task<void> waiter = Record(source.Task(), &viaTask);
    RoutineOwner owner;
    int viaRoutine = 0;
    std::thread::id routineThread;
    StartRoutine(owner, RecordInRoutine(source.Task(), &viaRoutine, &routineThread));
    CancellationTokenSource cts;
    std::thread::id callbackThread;
    auto registration = cts.Token().Register([&] { callbackThread = std::this_thread::get_id(); });
    app.RunFrames(2);

    // Each starts at the opposite of what is expected, so a value the worker failed to write
    // cannot pass.
    std::atomic<bool> firstWon{false}, secondWon{true}, flagSeen{false};
    std::thread worker([&] {
        // The outcome is claimed at once, which is why the second attempt loses, but the task does
        // not show as completed until the loop runs. The cancellation flag is visible straight
        // away; only its callbacks wait.
        firstWon = source.TrySetResult(5);
        secondWon = source.TrySetResult(6);
        cts.Cancel();
        flagSeen = cts.IsCancellationRequested();
    });
    worker.join();
    EXPECT_TRUE(firstWon);
    EXPECT_FALSE(secondWon);
    EXPECT_TRUE(flagSeen);
    // Nothing ran on the worker: everything waits for the main loop.
    EXPECT_FALSE(viaTask.done);
    EXPECT_FALSE(source.Task().IsCompleted());
    EXPECT_EQ(viaRoutine, 0);
    EXPECT_EQ(callbackThread, std::thread::id());

    app.RunFrames(1);
    const auto main = std::this_thread::get_id();
    EXPECT_TRUE(viaTask.done);
    EXPECT_EQ(viaTask.value, 5);
    EXPECT_EQ(viaTask.thread, main);
    EXPECT_EQ(viaTask.frame, 3);
    EXPECT_EQ(viaRoutine, 5);
    EXPECT_EQ(routineThread, main);
    EXPECT_EQ(callbackThread, main);
}

TEST_F(LoopTest, FireAndForgetLogsFailuresWithItsTag) {
    LogCapture capture;
    FireAndForget(FailsAfter(1.0, "inbox fetch failed"), "InboxManager");
    // Fails inside the call, so its message is logged before a frame runs and comes first, ahead
    // of the one started earlier.
    FireAndForget(FailsAtOnce(), "TeamService");
    CancellationTokenSource cts;
    // Cancellation is an expected end and is not logged; neither is a value that nobody takes.
    FireAndForget(Delay(5.0, cts.Token()), "Canceled");
    FireAndForget(AnswerAfter(0.5), "Fine");
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{"TeamService: no team id"}));
    cts.Cancel();
    app.RunFor(1.0, 0.1);
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{"TeamService: no team id", "InboxManager: inbox fetch failed"}));
}

TEST_F(LoopTest, WaitUntilAndNextFrameCompleteOnLaterFrames) {
    int counter = 0;
    app.AddHook(FramePhase::Update, [&] { ++counter; });
    Arrival until, next;
    // The hook raises counter to 3 in frame 3 and the wait completes in that same frame, so the
    // predicate is tested after the Update hook.
    Task<void> a = RecordVoid(WaitUntil([&] { return counter >= 3; }), &until);
    Task<void> b = RecordVoid(NextFrameAsync(), &next);
    app.RunFrames(5);
    EXPECT_EQ(until.frame, 3);
    EXPECT_EQ(next.frame, 1);

    // A throwing predicate faults the task rather than the loop that calls it.
    Task<void> failing = WaitUntil([]() -> bool { throw std::domain_error("predicate failed"); });
    app.RunFrames(1);
    EXPECT_THROW(failing.Result(), std::domain_error);
}

TEST_F(LoopTest, WhenAllGathersInListOrderAndWhenAnyPicksTheFirstToFinish) {
    Task<std::vector<int>> all =
        WhenAll(std::vector<Task<int>>{AnswerAfter(0.5), Task<int>::FromResult(1), PlusOne(AnswerAfter(0.2))});
    // The second fails at 0.2 s and the first at 0.4 s. WhenAll still waits for both, and picks
    // the error by place in the list, not by time.
    Task<std::vector<int>> faulted =
        WhenAll(std::vector<Task<int>>{FailsAfter(0.4, "listed first"), FailsAfter(0.2, "failed first")});
    // Index 1, the 0.2 s task, is already the winner at 0.3 s, while the other is pending.
    Task<std::size_t> any = WhenAny(std::vector<Task<int>>{AnswerAfter(0.5), AnswerAfter(0.2)});
    app.RunFor(0.3, 0.1);
    EXPECT_FALSE(all.IsCompleted());
    EXPECT_FALSE(faulted.IsCompleted());
    EXPECT_EQ(any.Result(), 1u);
    app.RunFor(0.2, 0.1);
    EXPECT_EQ(all.Result(), (std::vector<int>{42, 1, 43}));
    try {
        (void)faulted.Result();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "listed first");
    }
}

TEST(TaskLifetime, PendingFramesGoWithTheApplicationAndAreNeverResumed) {
    bool destroyed = false;
    bool resumed = false;
    TaskCompletionSource<int> never;
    {
        VirtualClock clock;
        Application app(clock);
        // Created while app exists, to tie it to that loop; the copy in never shares its state and
        // lives on past the Application.
        TaskCompletionSource<int> boundToApp;
        Task<void> waiting = AwaitsForever(boundToApp.Task(), &destroyed, &resumed);
        Task<void> delayed = SetsAfter(1.0, &resumed);
        app.RunFrames(2);
        EXPECT_EQ(detail::PendingTaskFrameCount(), 2u);
        never = boundToApp;
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(detail::PendingTaskFrameCount(), 0u);
    EXPECT_TRUE(never.TrySetResult(1));  // its loop is gone: nothing runs
    EXPECT_FALSE(resumed);
}

TEST(TaskLifetime, AFrameDestroyedAtShutdownLeavesNoContinuationBehind) {
    bool destroyed = false;
    bool resumed = false;
    {
        VirtualClock clock;
        Application app(clock);
        TaskCompletionSource<int> completer, never;
        // Its frame owns the object whose destructor completes completer. By then the frame behind
        // waiting is gone, so a continuation still pointing at it would resume freed memory.
        Task<void> completesLater = CompletesWhenDestroyed(completer, never.Task());
        // Made last, destroyed first; the other frame's destruction then completes
        // what this one waited on.
        Task<void> waiting = AwaitsForever(completer.Task(), &destroyed, &resumed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(resumed);
}
