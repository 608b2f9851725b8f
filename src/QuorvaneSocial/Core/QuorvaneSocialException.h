#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "QuorvaneSocial/Core/ExceptionCause.h"

namespace QuorvaneSocial::Core {

// The base of the social SDK's own failures, each able to carry its cause.
class QuorvaneSocialException : public std::runtime_error, public ExceptionCause {
public:
    explicit QuorvaneSocialException(const std::string& message) : std::runtime_error(message) {}
    QuorvaneSocialException(const std::string& message, std::exception_ptr innerException)
        : std::runtime_error(message), ExceptionCause(std::move(innerException)) {}
};

}  // namespace QuorvaneSocial::Core
