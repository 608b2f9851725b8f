#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/PlayerInfo.h"

namespace QuorvaneSocial::Inbox::Model {

// One message of the player's inbox: who it is for and from, free-form metadata and when
// it was made (the backend's text).
class InboxItem {
public:
    int Id = 0;
    std::optional<std::string> OwnerSocialId;
    std::optional<std::string> SenderSocialId;
    std::shared_ptr<Team::Model::PlayerInfo> SenderPlayerInfo;
    std::optional<std::string> Metadata;
    std::optional<std::string> CreatedAt;

    // Lenient (platform/JsonRead.h).
    static InboxItem FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Inbox::Model
