#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The actor and the target that the join-accept, join-reject, kick and role-update
// kinds share: the member who acted (empty when nobody did, as for an automatic
// accept) and the player acted on.
class ChatActionData {
public:
    std::optional<std::string> SocialId;
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    std::optional<std::string> TargetSocialId;
    std::optional<std::string> TargetPlayerName;
    std::optional<std::string> TargetProfilePicture;

protected:
    void ReadActionFields(const nlohmann::json& json);
};
