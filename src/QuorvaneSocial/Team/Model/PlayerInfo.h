#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::Model {

// The short public profile of a player: of a team member, or of an inbox sender.
class PlayerInfo {
public:
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    int Status = 0;
    int Badge = 0;
    std::optional<std::string> Country;
    std::int64_t Level = 0;
    bool IsOnline = false;
    std::int64_t LastSeen = 0;

    static PlayerInfo FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model
