/*
 * Builds the exception for a failed team request, handing message and cause to the base and
 * keeping the backend's details beside them.
 */
#include "QuorvaneSocial/Core/TeamOperationException.h"

#include <utility>

namespace QuorvaneSocial::Core {

TeamOperationException::TeamOperationException(const std::string& message) : QuorvaneSocialException(message) {}

TeamOperationException::TeamOperationException(const std::string& message, std::exception_ptr innerException)
    : QuorvaneSocialException(message, std::move(innerException)) {}

// Passes no cause on, so InnerException() is null for a failure built this way.
TeamOperationException::TeamOperationException(const std::string& message, std::int64_t errorCode,
                                               std::int64_t httpStatus, std::optional<std::string> body)
    : QuorvaneSocialException(message), errorCode_(errorCode), httpStatus_(httpStatus), body_(std::move(body)) {}

}  // namespace QuorvaneSocial::Core
