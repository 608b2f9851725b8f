#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/BoardPlayer.h"

namespace QuorvaneSocial::Tournament::Model {

// A run's board, best first as the backend orders it.
class TournamentBoardResponse {
public:
    std::vector<QuorvaneSocial::Model::BoardPlayer> boardPlayers;

    static TournamentBoardResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
