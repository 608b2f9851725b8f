#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/WarRanking.h"

namespace QuorvaneSocial::Team::War::Model {

// The reply of the war and phase rankings.
class TeamWarRankingResponse {
public:
    std::shared_ptr<WarRanking> Ranking;

    static TeamWarRankingResponse FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Team::War::Model
