#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/War/Model/TeamWarRequest.h"

namespace QuorvaneSocial::Team::War::Model {

// The player's score in a phase of a team war raised by Score.
class TeamWarAddScoreRequest : public TeamWarRequest {
public:
    std::int64_t Score = 0;
    int Phase = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::War::Model
