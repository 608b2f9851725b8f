#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/TeamWarRankingRequest.h"

namespace QuorvaneSocial::Team::War::Model {

// The ranking of one phase of a team war.
class TeamWarPhaseRankingRequest : public TeamWarRankingRequest {
public:
    int Phase = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::War::Model
