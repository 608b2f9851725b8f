#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "QuorvaneSocial/Core/QuorvaneSocialException.h"

namespace QuorvaneSocial::Core {

// A team request that failed, with what the backend said when it said anything: its
// error code, the HTTP status and the reply body. The two plain constructors leave
// them 0, 0 and absent.
class TeamOperationException : public QuorvaneSocialException {
public:
    explicit TeamOperationException(const std::string& message);
    TeamOperationException(const std::string& message, std::exception_ptr innerException);
    TeamOperationException(const std::string& message, std::int64_t errorCode, std::int64_t httpStatus,
                           std::optional<std::string> body);

    std::int64_t ErrorCode() const noexcept { return errorCode_; }
    std::int64_t HttpStatus() const noexcept { return httpStatus_; }
    const std::optional<std::string>& Body() const noexcept { return body_; }

private:
    std::int64_t errorCode_ = 0;
    std::int64_t httpStatus_ = 0;
    std::optional<std::string> body_;
};

}  // namespace QuorvaneSocial::Core
