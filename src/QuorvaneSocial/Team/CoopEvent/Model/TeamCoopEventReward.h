#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Team::CoopEvent::Model {

// A reward of a cooperative event: reached when the team's total score is at Goal;
// Claimed once the player has taken it.
class TeamCoopEventReward {
public:
    int RewardId = 0;
    std::int64_t Goal = 0;
    bool Claimed = false;

    static TeamCoopEventReward FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
