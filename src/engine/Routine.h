#pragma once

#include "engine/Scheduler.h"
#include "engine/Task.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

// g++ 12 pitfalls, beyond co_await in a condition (which a check refuses): awaiting a
// call built from temporaries (lambdas, a temporary string) has been seen to free
// twice. Build the awaited routine or task as a local first, then co_await it.
//
// What a routine body can co_await (and nothing else, so a stray awaitable that would
// resume on its own cannot sneak past the owner's liveness):
//   co_await WaitForSeconds(s);          scaled time, held while timeScale is 0
//   co_await WaitForSecondsRealtime(s);  unscaled time
//   co_await NextFrame{};                the next frame's routine phase
//   co_await EndOfFrame{};               after this frame's EndOfFrame hooks
//   co_await WaitUntil(predicate);       checked every routine phase from the next frame
//   co_await OtherRoutine();             runs the nested routine; resumes when it ends
//   co_await someTask;                   any Task<T>: yields its value or rethrows
// An exception from a nested routine or a task reaches the awaiting body with its own
// type; one that escapes the outermost body is logged through Console::Error and ends
// the routine.
struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
};
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
};
struct NextFrame {};
struct EndOfFrame {};

class Routine;

namespace detail {

struct NestedRoutineAwaiter;

struct RoutineTimerAwaiter {
    RoutineState* routine;
    double seconds;
    TimeKind kind;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> frame) {
        routine->scheduler->SuspendOnTimer(*routine, frame, seconds, kind);
    }
    void await_resume() const noexcept {}
};

struct RoutineNextFrameAwaiter {
    RoutineState* routine;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> frame) { routine->scheduler->SuspendOnNextFrame(*routine, frame); }
    void await_resume() const noexcept {}
};

struct RoutineEndOfFrameAwaiter {
    RoutineState* routine;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> frame) { routine->scheduler->SuspendOnEndOfFrame(*routine, frame); }
    void await_resume() const noexcept {}
};

template <typename T, bool Move>
class RoutineTaskAwaiter {
public:
    RoutineTaskAwaiter(std::shared_ptr<TaskState<T>> task, RoutineState* routine)
        : task_(std::move(task)), routine_(routine) {}
    RoutineTaskAwaiter(const RoutineTaskAwaiter&) = delete;
    RoutineTaskAwaiter& operator=(const RoutineTaskAwaiter&) = delete;
    // Runs when the frame is destroyed mid-wait, too: the task must not call back into it.
    ~RoutineTaskAwaiter() {
        if (continuation_ != 0) task_->RemoveContinuation(continuation_);
    }

    bool await_ready() const noexcept { return !task_ || task_->IsCompleted(); }
    void await_suspend(std::coroutine_handle<> frame) {
        Scheduler* scheduler = routine_->scheduler;
        const WakeKey key = scheduler->SuspendOnExternal(*routine_, frame);
        continuation_ = task_->AddCallback([scheduler, key] { scheduler->ResumeExternal(key); });
    }
    decltype(auto) await_resume() {
        continuation_ = 0;
        return ResultOf<T, Move>(task_);
    }

private:
    std::shared_ptr<TaskState<T>> task_;
    RoutineState* routine_;
    std::uint64_t continuation_ = 0;
};

}  // namespace detail

// A timed routine: a coroutine started with StartRoutine(owner, Body(...)). It does not
// run until started. A Routine object that is never started destroys its frame.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        detail::RoutineState* routine = nullptr;
        std::coroutine_handle<> continuation;  // the awaiting routine, when nested
        std::exception_ptr exception;

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle frame) noexcept {
                std::coroutine_handle<> next = frame.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        detail::RoutineTimerAwaiter await_transform(WaitForSeconds wait) noexcept {
            return {routine, wait.seconds, TimeKind::Scaled};
        }
        detail::RoutineTimerAwaiter await_transform(WaitForSecondsRealtime wait) noexcept {
            return {routine, wait.seconds, TimeKind::Unscaled};
        }
        detail::RoutineNextFrameAwaiter await_transform(NextFrame) noexcept { return {routine}; }
        detail::RoutineEndOfFrameAwaiter await_transform(EndOfFrame) noexcept { return {routine}; }
        template <typename T>
        detail::RoutineTaskAwaiter<T, false> await_transform(const Task<T>& task) {
            return {task.GetState(), routine};
        }
        template <typename T>
        detail::RoutineTaskAwaiter<T, true> await_transform(Task<T>&& task) {
            return {task.GetState(), routine};
        }
        detail::NestedRoutineAwaiter await_transform(Routine child) noexcept;
    };

    Routine(Routine&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (frame_) frame_.destroy();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (frame_) frame_.destroy();
    }

    // Hands the frame over to the scheduler.
    Handle Release() noexcept { return std::exchange(frame_, {}); }

private:
    explicit Routine(Handle frame) noexcept : frame_(frame) {}

    Handle frame_;
};

namespace detail {

// Owns the nested routine's frame for as long as the parent waits on it.
struct NestedRoutineAwaiter {
    Routine::Handle child;
    RoutineState* routine;

    NestedRoutineAwaiter(Routine::Handle c, RoutineState* r) noexcept : child(c), routine(r) {}
    NestedRoutineAwaiter(const NestedRoutineAwaiter&) = delete;
    NestedRoutineAwaiter& operator=(const NestedRoutineAwaiter&) = delete;
    ~NestedRoutineAwaiter() {
        if (child) child.destroy();
    }

    bool await_ready() const noexcept { return !child; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        Routine::promise_type& promise = child.promise();
        promise.routine = routine;
        promise.continuation = parent;
        return child;
    }
    void await_resume() const {
        if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
    }
};

}  // namespace detail

inline detail::NestedRoutineAwaiter Routine::promise_type::await_transform(Routine child) noexcept {
    return detail::NestedRoutineAwaiter(child.Release(), routine);
}

}  // namespace engine
