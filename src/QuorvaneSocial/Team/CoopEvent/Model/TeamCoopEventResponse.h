#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventMember.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventReward.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

// A cooperative event as the player's team stands in it. EndDate is carried as the
// backend sends it.
class TeamCoopEventResponse {
public:
    int Id = 0;
    std::optional<std::string> Name;
    std::optional<std::string> Description;
    std::int64_t TotalScore = 0;
    std::int64_t EndDate = 0;
    std::vector<TeamCoopEventMember> Members;
    std::vector<TeamCoopEventReward> Rewards;
    int ScheduleId = 0;

    static TeamCoopEventResponse FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
