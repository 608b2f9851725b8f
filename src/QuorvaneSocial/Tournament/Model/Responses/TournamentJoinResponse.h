#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/BoardPlayer.h"

namespace QuorvaneSocial::Tournament::Model {

// The board of the run just joined.
class TournamentJoinResponse {
public:
    std::vector<QuorvaneSocial::Model::BoardPlayer> boardPlayers;

    static TournamentJoinResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
