#pragma once

#include <exception>
#include <utility>

#include "engine/Task.h"

namespace QuorvaneSocial::Core {

// Awaits the task that start builds and turns its reply into the result with convert,
// as one guarded step: a failure in any of them (building the task included) goes to
// onFailure, whose value, or exception, becomes the task's. onFailure runs after the
// try block, outside the handler, so it may log, fall back or throw as it likes.
template <typename Result, typename Start, typename Convert, typename OnFailure>
engine::Task<Result> GuardedTask(Start start, Convert convert, OnFailure onFailure) {
    std::exception_ptr failure;
    try {
        auto request = start();
        auto reply = co_await std::move(request);
        Result result = convert(std::move(reply));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return onFailure(failure);
}

// The same for a task without a value; then runs inside the guard once it is done.
template <typename Start, typename Then, typename OnFailure>
engine::Task<void> GuardedVoidTask(Start start, Then then, OnFailure onFailure) {
    std::exception_ptr failure;
    try {
        auto request = start();
        co_await std::move(request);
        then();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    onFailure(failure);
}

}  // namespace QuorvaneSocial::Core
