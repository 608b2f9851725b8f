#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Leaderboard::Model {

// A flat board entry as an older reply carried it; no operation reads it.
class LeaderboardResponse {
public:
    int score = 0;
    int status = 0;
    std::optional<std::string> socialId;
    std::optional<std::string> playerName;
    std::optional<std::string> profilePicture;
    std::optional<std::string> teamId;
    std::optional<std::string> teamName;

    // Lenient (platform/JsonRead.h).
    static LeaderboardResponse FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Leaderboard::Model
