/*
 * Holds who asks to join as three optional texts, which JoinRequestMessage::FromData copies as
 * they are, present or not.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The player asking to join.
class JoinRequestData {
public:
    std::optional<std::string> SocialId;
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;

    static JoinRequestData FromJson(const nlohmann::json& json);
};
