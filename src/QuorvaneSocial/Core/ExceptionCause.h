#pragma once

#include <exception>
#include <string>
#include <utility>

namespace QuorvaneSocial::Core {

// The failure that caused an exception, kept as it was thrown (rethrow it with
// std::rethrow_exception); null when there was none.
class ExceptionCause {
public:
    explicit ExceptionCause(std::exception_ptr innerException = nullptr)
        : innerException_(std::move(innerException)) {}

    const std::exception_ptr& InnerException() const noexcept { return innerException_; }

    // The what() of a failure; "unknown exception" for one that is not a std::exception,
    // "" for none.
    static std::string MessageOf(const std::exception_ptr& failure) {
        if (!failure) return "";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown exception";
        }
    }

private:
    std::exception_ptr innerException_;
};

}  // namespace QuorvaneSocial::Core
