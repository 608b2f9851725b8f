#pragma once

#include "engine/CancellationToken.h"

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Awaitable tasks for the SDK layers.
//
// Start: a Task coroutine starts eagerly. Calling it runs the body up to its first
// suspension before the call returns, so a task nobody awaits still runs to the end.
//
// Lifetime: a Task object is a handle on shared state (result or exception plus the
// waiting continuations); the coroutine frame owns itself and is destroyed the moment
// the body finishes. Dropping every Task of a pending coroutine is therefore safe: the
// frame lives on until whatever it awaits completes it. A frame that waits on
// something that never completes is destroyed, without being resumed, when the
// Application is destroyed (so nothing leaks past a test). An awaiter unregisters its
// continuation when its frame is destroyed, so a destroyed frame is never resumed.
//
// Threads: tasks are created, awaited and inspected on the main thread. Only
// TaskCompletionSource::TrySet* and CancellationTokenSource::Cancel may be called from
// other threads; they post the resumption to the main-thread queue, so continuations
// always run on the main loop. Completed on the main thread, continuations run at once
// in the completing call (a chain of awaiting tasks unwinds within it), in the order
// they started waiting.
//
// Awaiting a faulted task rethrows the stored exception itself (same dynamic type);
// a cancelled task throws OperationCanceledException. `co_await task` copies the
// result; `co_await std::move(task)` and awaiting a temporary move it out.

namespace engine {

class MainThreadQueue;
template <typename T = void>
class Task;

namespace detail {

class TaskStateBase : public std::enable_shared_from_this<TaskStateBase> {
public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    virtual ~TaskStateBase() = default;

    bool IsCompleted() const noexcept { return completed_; }
    bool IsFaulted() const noexcept { return completed_ && exception_ && !canceled_; }
    bool IsCanceled() const noexcept { return completed_ && canceled_; }
    bool IsCompletedSuccessfully() const noexcept { return completed_ && !exception_; }
    std::exception_ptr Exception() const noexcept { return completed_ ? exception_ : nullptr; }

    // The first claimant (any thread) gets to store the outcome and complete.
    bool TryClaim() noexcept { return !claimed_.exchange(true, std::memory_order_acq_rel); }
    // After a successful claim.
    void StoreException(std::exception_ptr exception) noexcept;
    void StoreCanceled() noexcept;
    // Main thread, after a claim: marks the task complete and runs the continuations.
    void Complete() noexcept;
    // After a claim, from any thread: Complete() here on the main thread, else posted
    // to the main loop that was live when the source was made.
    void CompleteFromAnyThread() noexcept;
    // Remembers the live main loop so other threads can complete through it.
    void BindMainQueue();

    std::uint64_t AddContinuation(std::coroutine_handle<> frame);
    std::uint64_t AddCallback(std::function<void()> callback);
    void RemoveContinuation(std::uint64_t id) noexcept;

    void RethrowIfFailed() const;

protected:
    virtual void OnCompleted() noexcept {}

private:
    struct Continuation {
        std::uint64_t id;
        std::coroutine_handle<> frame;
        std::function<void()> callback;
    };

    std::atomic<bool> claimed_{false};
    bool completed_ = false;
    bool canceled_ = false;
    bool queueBound_ = false;
    std::exception_ptr exception_;
    std::weak_ptr<MainThreadQueue> queue_;
    std::vector<Continuation> continuations_;
    std::uint64_t lastContinuation_ = 0;
};

template <typename T>
class TaskState : public TaskStateBase {
public:
    template <typename U>
    void StoreValue(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    const T& Value() const {
        RethrowIfFailed();
        return *value_;
    }
    T CopyValue() const { return Value(); }
    T TakeValue() {
        RethrowIfFailed();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
public:
    void Value() const { RethrowIfFailed(); }
    void CopyValue() const { RethrowIfFailed(); }
    void TakeValue() { RethrowIfFailed(); }
};

template <typename T, bool Move>
decltype(auto) ResultOf(const std::shared_ptr<TaskState<T>>& state) {
    if (!state) throw std::logic_error("awaiting an empty Task");
    if (!state->IsCompleted()) throw std::logic_error("the Task has not completed");
    if constexpr (Move) {
        return state->TakeValue();
    } else {
        return state->CopyValue();
    }
}

// Every suspended task frame is linked here so the Application can destroy the ones
// still pending when it goes.
struct TaskFrameLink {
    TaskFrameLink* prev = nullptr;
    TaskFrameLink* next = nullptr;
    std::coroutine_handle<> frame;
    bool linked = false;
};
void LinkTaskFrame(TaskFrameLink& link) noexcept;
void UnlinkTaskFrame(TaskFrameLink& link) noexcept;
void DestroyPendingTaskFrames() noexcept;
std::size_t PendingTaskFrameCount() noexcept;

template <typename T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    TaskFrameLink link;

    ~TaskPromiseBase() { UnlinkTaskFrame(link); }

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        void await_suspend(std::coroutine_handle<Promise> frame) noexcept {
            // The frame goes first: continuations may run arbitrary code, including
            // whatever destroys the pending frames, and must find this one gone.
            std::shared_ptr<TaskState<T>> done = std::move(frame.promise().state);
            frame.destroy();
            done->Complete();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept {
        if (state->TryClaim()) state->StoreException(std::current_exception());
    }
};

template <typename T>
struct TaskPromise : TaskPromiseBase<T> {
    Task<T> get_return_object();
    template <typename U = T>
    void return_value(U&& value) {
        if (this->state->TryClaim()) this->state->StoreValue(std::forward<U>(value));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    Task<void> get_return_object();
    void return_void() noexcept { state->TryClaim(); }
};

template <typename T, bool Move>
class TaskAwaiter {
public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> state) : state_(std::move(state)) {}
    TaskAwaiter(const TaskAwaiter&) = delete;
    TaskAwaiter& operator=(const TaskAwaiter&) = delete;
    ~TaskAwaiter() {
        if (continuation_ != 0) state_->RemoveContinuation(continuation_);
    }

    bool await_ready() const noexcept { return !state_ || state_->IsCompleted(); }
    void await_suspend(std::coroutine_handle<> frame) { continuation_ = state_->AddContinuation(frame); }
    decltype(auto) await_resume() {
        continuation_ = 0;
        return ResultOf<T, Move>(state_);
    }

private:
    std::shared_ptr<TaskState<T>> state_;
    std::uint64_t continuation_ = 0;
};

void ObserveForgotten(const std::shared_ptr<TaskStateBase>& state, std::string tag);

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using State = detail::TaskState<T>;

    // An empty task; awaiting it throws std::logic_error.
    Task() = default;
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool IsValid() const noexcept { return state_ != nullptr; }
    bool IsCompleted() const noexcept { return state_ && state_->IsCompleted(); }
    bool IsFaulted() const noexcept { return state_ && state_->IsFaulted(); }
    bool IsCanceled() const noexcept { return state_ && state_->IsCanceled(); }
    bool IsCompletedSuccessfully() const noexcept { return state_ && state_->IsCompletedSuccessfully(); }
    std::exception_ptr Exception() const noexcept { return state_ ? state_->Exception() : nullptr; }

    // The result of a completed task; rethrows its exception; std::logic_error while
    // it is pending.
    decltype(auto) Result() const {
        if (!IsCompleted()) throw std::logic_error("the Task has not completed");
        return state_->Value();
    }

    auto operator co_await() const& noexcept { return detail::TaskAwaiter<T, false>(state_); }
    auto operator co_await() && noexcept { return detail::TaskAwaiter<T, true>(std::move(state_)); }

    const std::shared_ptr<State>& GetState() const noexcept { return state_; }

    template <typename U = T>
        requires(!std::is_void_v<T>)
    static Task FromResult(U&& value) {
        auto state = std::make_shared<State>();
        state->TryClaim();
        state->StoreValue(std::forward<U>(value));
        state->Complete();
        return Task(std::move(state));
    }
    static Task CompletedTask()
        requires std::is_void_v<T>
    {
        auto state = std::make_shared<State>();
        state->TryClaim();
        state->Complete();
        return Task(std::move(state));
    }
    static Task FromException(std::exception_ptr exception) {
        auto state = std::make_shared<State>();
        state->TryClaim();
        state->StoreException(std::move(exception));
        state->Complete();
        return Task(std::move(state));
    }
    static Task FromCanceled() {
        auto state = std::make_shared<State>();
        state->TryClaim();
        state->StoreCanceled();
        state->Complete();
        return Task(std::move(state));
    }

private:
    std::shared_ptr<State> state_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() {
    this->link.frame = std::coroutine_handle<TaskPromise<T>>::from_promise(*this);
    LinkTaskFrame(this->link);
    return Task<T>(this->state);
}
inline Task<void> TaskPromise<void>::get_return_object() {
    link.frame = std::coroutine_handle<TaskPromise<void>>::from_promise(*this);
    LinkTaskFrame(link);
    return Task<void>(state);
}
}  // namespace detail

// A task completed from outside: by a callback, another thread or a timer. The first
// TrySet* wins and returns true; later ones change nothing and return false. Made on the
// main thread (it remembers that thread's loop); TrySet* may be called from any thread.
// Copies share one source.
template <typename T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) { state_->BindMainQueue(); }

    engine::Task<T> Task() const { return engine::Task<T>(state_); }

    template <typename U = T>
        requires(!std::is_void_v<T>)
    bool TrySetResult(U&& value) {
        if (!state_->TryClaim()) return false;
        state_->StoreValue(std::forward<U>(value));
        state_->CompleteFromAnyThread();
        return true;
    }
    bool TrySetResult()
        requires std::is_void_v<T>
    {
        if (!state_->TryClaim()) return false;
        state_->CompleteFromAnyThread();
        return true;
    }
    bool TrySetException(std::exception_ptr exception) {
        if (!state_->TryClaim()) return false;
        state_->StoreException(std::move(exception));
        state_->CompleteFromAnyThread();
        return true;
    }
    template <typename E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    bool TrySetException(E&& exception) {
        return TrySetException(std::make_exception_ptr(std::forward<E>(exception)));
    }
    bool TrySetCanceled() {
        if (!state_->TryClaim()) return false;
        state_->StoreCanceled();
        state_->CompleteFromAnyThread();
        return true;
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Completes after `seconds` of scaled frame time (held while timeScale is 0), at the
// routine phase of the first frame that reaches it and never in the frame it was made.
// Cancelling the token faults it with OperationCanceledException at once.
Task<void> Delay(double seconds, CancellationToken token = {});
// The same on unscaled time.
Task<void> DelayRealtime(double seconds, CancellationToken token = {});
// Completes in the first routine phase, from the next frame on, in which the predicate
// holds; a predicate that throws faults the task with that exception.
Task<void> WaitUntil(std::function<bool()> predicate, CancellationToken token = {});
// Completes in the next frame's routine phase.
Task<void> NextFrameAsync(CancellationToken token = {});

// Lets a task run unobserved: when it faults, Console::Error gets "<tag>: <what>".
// Cancellation is not a failure and is not logged. The task runs whether or not this
// is called; this only attaches the report.
template <typename T>
void FireAndForget(const Task<T>& task, std::string tag) {
    detail::ObserveForgotten(task.GetState(), std::move(tag));
}

// Completes when every task has; faults with the first fault in list order.
Task<void> WhenAll(std::vector<Task<void>> tasks);

template <typename T>
    requires(!std::is_void_v<T>)
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            T value = co_await task;
            results.push_back(std::move(value));
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}

// Completes with the index of the first task to complete (the lowest index among those
// already complete); the tasks themselves are left running.
template <typename T>
Task<std::size_t> WhenAny(const std::vector<Task<T>>& tasks) {
    auto result = std::make_shared<detail::TaskState<std::size_t>>();
    if (tasks.empty()) {
        result->TryClaim();
        result->StoreException(std::make_exception_ptr(std::invalid_argument("WhenAny of no tasks")));
        result->Complete();
        return Task<std::size_t>(result);
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i].IsCompleted()) {
            result->TryClaim();
            result->StoreValue(i);
            result->Complete();
            return Task<std::size_t>(result);
        }
    }
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i].IsValid()) continue;
        tasks[i].GetState()->AddCallback([result, i] {
            if (!result->TryClaim()) return;
            result->StoreValue(i);
            result->Complete();
        });
    }
    return Task<std::size_t>(result);
}

}  // namespace engine
