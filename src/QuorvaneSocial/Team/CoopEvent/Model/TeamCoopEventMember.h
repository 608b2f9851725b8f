/*
 * Plain data that FromJson fills from the backend's JSON; TeamCoopEventResponse holds these by
 * value in Members.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/PlayerInfo.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// One member's part in a cooperative event.
class TeamCoopEventMember {
public:
    std::optional<std::string> SocialId;
    int Score = 0;
    // Null in a fresh member, so check it before use.
    std::shared_ptr<QuorvaneSocial::Team::Model::PlayerInfo> PlayerInfo;

    static TeamCoopEventMember FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
