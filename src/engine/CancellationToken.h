#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Thrown out of an awaited task, delay or wait that was cancelled.
class OperationCanceledException : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was canceled."; }
};

namespace detail {
class CancelState;
}

// Keeps a token callback registered for as long as it lives (or until Unregister), so
// a callback can never outlive the object it calls into.
class [[nodiscard]] CancellationTokenRegistration {
public:
    CancellationTokenRegistration() = default;
    CancellationTokenRegistration(CancellationTokenRegistration&& other) noexcept;
    CancellationTokenRegistration& operator=(CancellationTokenRegistration&& other) noexcept;
    CancellationTokenRegistration(const CancellationTokenRegistration&) = delete;
    CancellationTokenRegistration& operator=(const CancellationTokenRegistration&) = delete;
    ~CancellationTokenRegistration();

    // True when the callback was still registered (it had not run).
    bool Unregister();

private:
    friend class CancellationToken;
    CancellationTokenRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<detail::CancelState> state_;
    std::uint64_t id_ = 0;
};

// A view of a cancellation source. The default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    static CancellationToken None() { return {}; }

    // Any thread.
    bool IsCancellationRequested() const noexcept;
    bool CanBeCanceled() const noexcept { return state_ != nullptr; }
    // Throws OperationCanceledException when cancelled.
    void ThrowIfCancellationRequested() const;

    // Main thread. The callback runs on the main thread when the source is cancelled,
    // callbacks in the order they were registered; on an already cancelled token it
    // runs before Register returns. A callback that throws is logged.
    CancellationTokenRegistration Register(std::function<void()> callback) const;

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::CancelState> state_;
};

// Copies share one source (as references to it would).
class CancellationTokenSource {
public:
    CancellationTokenSource();

    // Any thread: the flag is set at once; the callbacks run at once on the main thread
    // and are posted to the main loop from any other thread. Later calls do nothing.
    void Cancel();
    // Main thread: cancels after `seconds` of unscaled engine time (the Application's
    // clock, so virtual in tests; a paused game does not hold back a time-out). A
    // later call replaces the earlier time; zero or less cancels now.
    void CancelAfter(double seconds);
    bool IsCancellationRequested() const noexcept;
    CancellationToken Token() const { return CancellationToken(state_); }

    // A source that is cancelled when any of the tokens is (or already was), and can be
    // cancelled on its own without touching them.
    static CancellationTokenSource CreateLinkedTokenSource(const CancellationToken& a, const CancellationToken& b);
    static CancellationTokenSource CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens);

private:
    std::shared_ptr<detail::CancelState> state_;
};

}  // namespace engine
