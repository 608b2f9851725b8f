#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Tournament.h"

namespace QuorvaneSocial::Tournament {

// The initial configuration: the runs on offer and the player's, each element read as
// TournamentData into a new Tournament.
class TournamentInitResponse {
public:
    std::vector<std::shared_ptr<Tournament>> tournaments;
    std::vector<std::shared_ptr<Tournament>> playerTournaments;

    static TournamentInitResponse FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Tournament
