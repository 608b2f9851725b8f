#pragma once

#include <memory>
#include <type_traits>

#include "engine/CancellationToken.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Chat::Core {

// Awaits `task` with a token attached: cancelling the token ends the wait with
// OperationCanceledException while the task itself goes on.
template <typename T>
engine::Task<T> WaitWithToken(const engine::Task<T>& task, const engine::CancellationToken& token) {
    engine::TaskCompletionSource<T> done;
    auto registration = std::make_shared<engine::CancellationTokenRegistration>();
    *registration = token.Register([done]() mutable { done.TrySetCanceled(); });
    auto state = task.GetState();
    if (!state) return engine::Task<T>::FromException(std::make_exception_ptr(std::logic_error("awaiting an empty Task")));
    // Weakly: the callback lives in the state's own list, and a task that never ends
    // must not keep itself (and this wait) alive.
    std::weak_ptr<typename engine::Task<T>::State> weak = state;
    state->AddCallback([done, weak, registration]() mutable {
        registration->Unregister();
        const auto state = weak.lock();
        if (!state) return;
        if (state->IsCanceled()) {
            done.TrySetCanceled();
        } else if (std::exception_ptr failure = state->Exception()) {
            done.TrySetException(failure);
        } else if constexpr (std::is_void_v<T>) {
            done.TrySetResult();
        } else {
            done.TrySetResult(state->CopyValue());
        }
    });
    return done.Task();
}

}  // namespace QuorvaneSocial::Chat::Core
