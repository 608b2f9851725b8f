#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/TeamWarRequest.h"

namespace QuorvaneSocial::Team::War::Model {

// The ranking of a team war, of one team when TeamId is given: an absent TeamId sends
// no "team_id" at all.
class TeamWarRankingRequest : public TeamWarRequest {
public:
    std::optional<std::string> TeamId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::War::Model
