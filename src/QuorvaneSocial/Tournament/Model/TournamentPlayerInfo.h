#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament::Model {

// The profile shown with a score of a match.
class TournamentPlayerInfo {
public:
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    int Status = 0;
    int Badge = 0;
    std::optional<std::string> Country;
    int Level = 0;

    static TournamentPlayerInfo FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
