#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "QuorvaneSocial/Core/ExceptionCause.h"

namespace QuorvaneSocial::Inbox {

// A failed inbox request. Deliberately outside the QuorvaneSocialException family:
// the inbox's public manager catches it and hands out empty results.
class InboxOperationException : public std::runtime_error, public Core::ExceptionCause {
public:
    explicit InboxOperationException(const std::string& message) : std::runtime_error(message) {}
    InboxOperationException(const std::string& message, std::exception_ptr innerException)
        : std::runtime_error(message), Core::ExceptionCause(std::move(innerException)) {}
};

}  // namespace QuorvaneSocial::Inbox
