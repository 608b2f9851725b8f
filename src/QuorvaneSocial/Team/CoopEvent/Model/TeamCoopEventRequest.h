#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// One cooperative event as the player's team stands in it.
class TeamCoopEventRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int CoopEventId = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
