#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// The player's score in a cooperative event raised by Score.
class TeamCoopEventIncrementRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int CoopEventId = 0;
    std::int64_t Score = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
