#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament::Model {

// The error body of every social REST reply: {"error_code": 7, "msg": "..."}. A body
// without "error_code" reads as 0, one without "msg" as no message.
class TournamentErrorResponse {
public:
    std::int64_t ErrorCode = 0;
    std::optional<std::string> Message;

    TournamentErrorResponse() = default;
    TournamentErrorResponse(std::int64_t errorCode, std::optional<std::string> message)
        : ErrorCode(errorCode), Message(std::move(message)) {}

    static TournamentErrorResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
