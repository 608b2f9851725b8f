#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The member who left, and the team.
class MemberLeftData {
public:
    std::optional<std::string> SocialId;
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    std::optional<std::string> TeamId;

    static MemberLeftData FromJson(const nlohmann::json& json);
};
