#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/Objective.h"

namespace QuorvaneSocial::Team::Model {

// A team's objectives, the ones running now and the ones before.
class TeamStat {
public:
    std::vector<Objective> PreviousObjectives;
    std::vector<Objective> CurrentObjectives;

    static TeamStat FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Team::Model
