#pragma once

#include <exception>
#include <utility>

namespace QuorvaneSocial::Core {

// The failure that caused an exception, kept as it was thrown (rethrow it with
// std::rethrow_exception); null when there was none.
class ExceptionCause {
public:
    explicit ExceptionCause(std::exception_ptr innerException = nullptr)
        : innerException_(std::move(innerException)) {}

    const std::exception_ptr& InnerException() const noexcept { return innerException_; }

private:
    std::exception_ptr innerException_;
};

}  // namespace QuorvaneSocial::Core
