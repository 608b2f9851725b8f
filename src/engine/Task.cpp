/*
 * Implements the state behind Task, the registry of coroutine frames, and the waits built on the
 * scheduler. Completion has a fixed order: TryClaim picks one winner, the winner stores its
 * outcome, then Complete marks the state done and runs the waiters in the order they joined. A
 * timer or poll races cancellation through that claim, so only the first takes effect. Frames link
 * themselves here when created and unlink when destroyed, which lets pending ones be destroyed
 * without being resumed. The registry and the waiter lists have no locks and rely on main-thread
 * use.
 */
#include "engine/Task.h"

#include "engine/Application.h"
#include "engine/Console.h"
#include "engine/MainThreadQueue.h"
#include "engine/Scheduler.h"

namespace engine {
namespace detail {

// --- shared state ---------------------------------------------------------------------

void TaskStateBase::StoreException(std::exception_ptr exception) noexcept {
    exception_ = std::move(exception);
    canceled_ = false;
    // Rethrowing reveals the exception's dynamic type: OperationCanceledException, or a type
    // derived from it, marks the state cancelled, and anything else leaves it faulted.
    try {
        std::rethrow_exception(exception_);
    } catch (const OperationCanceledException&) {
        canceled_ = true;
    } catch (...) {
    }
}

void TaskStateBase::StoreCanceled() noexcept {
    exception_ = std::make_exception_ptr(OperationCanceledException());
    canceled_ = true;
}

void TaskStateBase::BindMainQueue() {
    if (Application* app = Application::Current()) {
        queue_ = app->SharedQueue();
        // Tells a state that never had a main loop from one whose loop is gone, since queue_ locks
        // to null in both cases: the first completes on the calling thread, the second not at all.
        queueBound_ = true;
    }
}

void TaskStateBase::CompleteFromAnyThread() noexcept {
    if (!queueBound_) {
        Complete();
        return;
    }
    std::shared_ptr<MainThreadQueue> queue = queue_.lock();
    if (!queue) return;  // its main loop is gone, and with it everything that waited
    if (queue->IsMainThread()) {
        Complete();
        return;
    }
    // The posted callback owns the state, so it survives until the queue runs it even if every
    // Task and source is dropped meanwhile.
    std::shared_ptr<TaskStateBase> self = shared_from_this();
    try {
        queue->Post([self] { self->Complete(); });
    } catch (...) {
        // Out of memory while posting: nothing sensible is left to do off the main thread.
    }
}

void TaskStateBase::Complete() noexcept {
    if (completed_) return;
    // Set before anything runs: a resumed frame reads its result through ResultOf, which throws
    // while this is false, and a nested Complete must return at the check above.
    completed_ = true;
    // A continuation may drop the last other reference to this state.
    std::shared_ptr<TaskStateBase> self = weak_from_this().lock();
    OnCompleted();
    // One at a time from the front: a continuation may destroy frames that wait here
    // too, and their awaiters then take themselves off this list.
    while (!continuations_.empty()) {
        Continuation next = std::move(continuations_.front());
        // Taken off the list before it runs, because the continuation may call RemoveContinuation
        // on this vector and shift its elements.
        continuations_.erase(continuations_.begin());
        if (next.frame) {
            next.frame.resume();
        } else if (next.callback) {
            try {
                next.callback();
            } catch (const std::exception& e) {
                Console::Error(std::string("Exception in a task continuation: ") + e.what());
            } catch (...) {
                Console::Error("Exception in a task continuation: unknown exception");
            }
        }
    }
}

std::uint64_t TaskStateBase::AddContinuation(std::coroutine_handle<> frame) {
    // Ids start at 1, leaving 0 to mean no continuation in TaskAwaiter. A frame added after
    // Complete has finished would not be resumed, so await_ready has to be asked first.
    continuations_.push_back(Continuation{++lastContinuation_, frame, {}});
    return lastContinuation_;
}

std::uint64_t TaskStateBase::AddCallback(std::function<void()> callback) {
    // A late callback runs at once in the caller, and its exceptions reach the caller instead of
    // being logged by Complete.
    if (completed_) {
        callback();
        return 0;
    }
    continuations_.push_back(Continuation{++lastContinuation_, {}, std::move(callback)});
    return lastContinuation_;
}

void TaskStateBase::RemoveContinuation(std::uint64_t id) noexcept {
    for (auto it = continuations_.begin(); it != continuations_.end(); ++it) {
        if (it->id == id) {
            continuations_.erase(it);
            return;
        }
    }
}

void TaskStateBase::RethrowIfFailed() const {
    if (exception_) std::rethrow_exception(exception_);
}

// --- frame registry -------------------------------------------------------------------

namespace {
TaskFrameLink* g_frames = nullptr;
std::size_t g_frameCount = 0;
}  // namespace

void LinkTaskFrame(TaskFrameLink& link) noexcept {
    link.prev = nullptr;
    link.next = g_frames;
    if (g_frames != nullptr) g_frames->prev = &link;
    g_frames = &link;
    link.linked = true;
    ++g_frameCount;
}

void UnlinkTaskFrame(TaskFrameLink& link) noexcept {
    // Makes a second unlink, or one for a link that was never added, a no-op, so the count drops
    // once per linked frame.
    if (!link.linked) return;
    if (link.prev != nullptr) link.prev->next = link.next;
    if (link.next != nullptr) link.next->prev = link.prev;
    if (g_frames == &link) g_frames = link.next;
    link.linked = false;
    --g_frameCount;
}

void DestroyPendingTaskFrames() noexcept {
    // Destroying a frame unlinks it; its destructors may even start new tasks, which
    // are caught by the same loop.
    while (g_frames != nullptr) g_frames->frame.destroy();
}

std::size_t PendingTaskFrameCount() noexcept { return g_frameCount; }

// --- fire and forget ------------------------------------------------------------------

namespace {
void ReportForgotten(const TaskStateBase& state, const std::string& tag) {
    if (!state.IsFaulted()) return;
    try {
        state.RethrowIfFailed();
    } catch (const std::exception& e) {
        Console::Error(tag + ": " + e.what());
    } catch (...) {
        Console::Error(tag + ": unknown exception");
    }
}
}  // namespace

void ObserveForgotten(const std::shared_ptr<TaskStateBase>& state, std::string tag) {
    if (!state) return;
    if (state->IsCompleted()) {
        ReportForgotten(*state, tag);
        return;
    }
    // A raw pointer: the callback only runs from this state's own Complete(), and a
    // shared one would keep a never-completed state alive for ever.
    TaskStateBase* raw = state.get();
    state->AddCallback([raw, tag = std::move(tag)] { ReportForgotten(*raw, tag); });
}

}  // namespace detail

// --- waits ----------------------------------------------------------------------------

namespace {

// A task completed by the scheduler: a timer or a frame poll, plus an optional
// cancellation. Whichever comes first claims it; completing tears the others down.
class ScheduledState final : public detail::TaskState<void> {
public:
    std::uint64_t timer = 0;
    PollHandle poll;
    CancellationTokenRegistration registration;

    static void Finish(const std::weak_ptr<ScheduledState>& weak) {
        if (auto state = weak.lock(); state && state->TryClaim()) state->Complete();
    }

private:
    // Runs from Complete before the waiters, so the timer, poll and cancellation are detached by
    // the time they resume. With no live Application there is no scheduler to ask.
    void OnCompleted() noexcept override {
        registration.Unregister();
        if (Application* app = Application::Current()) {
            if (timer != 0) app->GetScheduler().CancelTimer(timer);
            if (poll) app->GetScheduler().CancelPoll(poll);
        }
    }
};

Task<void> Failed(std::exception_ptr exception) { return Task<void>::FromException(std::move(exception)); }

// Returns the scheduler, or a faulted task in `early` when the wait cannot start.
Scheduler* Prepare(const char* what, const CancellationToken& token, Task<void>& early) {
    // Checked before the Application, so an already cancelled token gives a cancelled task, with
    // no error logged, even when no Application is live.
    if (token.IsCancellationRequested()) {
        early = Task<void>::FromCanceled();
        return nullptr;
    }
    Application* app = Application::Current();
    if (app == nullptr) {
        Console::Error(std::string(what) + " needs a live Application");
        early = Failed(std::make_exception_ptr(std::logic_error(std::string(what) + " needs a live Application")));
        return nullptr;
    }
    return &app->GetScheduler();
}

void LinkCancellation(const std::shared_ptr<ScheduledState>& state, const CancellationToken& token) {
    if (!token.CanBeCanceled() || state->IsCompleted()) return;
    std::weak_ptr<ScheduledState> weak = state;
    state->registration = token.Register([weak] {
        if (auto s = weak.lock(); s && s->TryClaim()) {
            s->StoreCanceled();
            s->Complete();
        }
    });
}

Task<void> Timed(const char* what, double seconds, TimeKind kind, const CancellationToken& token) {
    Task<void> early;
    Scheduler* scheduler = Prepare(what, token, early);
    if (scheduler == nullptr) return early;
    auto state = std::make_shared<ScheduledState>();
    std::weak_ptr<ScheduledState> weak = state;
    // The callback holds the state weakly: it does not keep the state alive, and if every owner is
    // gone before the timer fires, Finish does nothing.
    state->timer = scheduler->AddTimer(seconds, kind, [weak] { ScheduledState::Finish(weak); });
    LinkCancellation(state, token);
    return Task<void>(state);
}

Task<void> Polled(const char* what, std::function<bool()> predicate, const CancellationToken& token) {
    Task<void> early;
    Scheduler* scheduler = Prepare(what, token, early);
    if (scheduler == nullptr) return early;
    auto state = std::make_shared<ScheduledState>();
    std::weak_ptr<ScheduledState> weak = state;
    state->poll = scheduler->AddPoll([weak, predicate = std::move(predicate)]() -> bool {
        auto s = weak.lock();
        if (!s || s->IsCompleted()) return true;  // dropped unobserved, or cancelled
        bool ready = true;
        try {
            // An empty predicate counts as ready, which is how NextFrameAsync completes on its
            // first poll.
            if (predicate) ready = predicate();
        } catch (...) {
            // The predicate may itself have cancelled the token and so completed the state, which
            // is why the claim is still needed here.
            if (s->TryClaim()) {
                s->StoreException(std::current_exception());
                s->Complete();
            }
            return true;
        }
        if (!ready) return false;
        if (s->TryClaim()) s->Complete();
        return true;
    });
    LinkCancellation(state, token);
    return Task<void>(state);
}

}  // namespace

Task<void> Delay(double seconds, CancellationToken token) {
    return Timed("Delay", seconds, TimeKind::Scaled, token);
}

Task<void> DelayRealtime(double seconds, CancellationToken token) {
    return Timed("DelayRealtime", seconds, TimeKind::Unscaled, token);
}

Task<void> WaitUntil(std::function<bool()> predicate, CancellationToken token) {
    return Polled("WaitUntil", std::move(predicate), token);
}

Task<void> NextFrameAsync(CancellationToken token) { return Polled("NextFrameAsync", {}, token); }

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr first;
    // Awaits one by one in list order, and a fault does not stop the wait for the rest. If task 1
    // faults with A after task 2 has faulted with B, A is met first and is rethrown. An empty list
    // completes without suspending, and an empty Task counts as a fault.
    for (auto& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace engine
