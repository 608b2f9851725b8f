#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// A reward of a cooperative event's schedule taken by the player.
class TeamCoopEventSetClaimedRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int CoopEventId = 0;
    int RewardId = 0;
    int ScheduleId = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
