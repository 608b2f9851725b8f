#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament::Model {

// One player's standing in a run, with the team it plays for. Nothing in this SDK
// reads it yet.
class TournamentResponse {
public:
    int score = 0;
    int status = 0;
    std::optional<std::string> socialId;
    std::optional<std::string> playerName;
    std::optional<std::string> profilePicture;
    std::optional<std::string> teamId;
    std::optional<std::string> teamName;

    static TournamentResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
