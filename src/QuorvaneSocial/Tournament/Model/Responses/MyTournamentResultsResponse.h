#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentData.h"

namespace QuorvaneSocial::Tournament {

// The player's finished runs whose results wait.
class MyTournamentResultsResponse {
public:
    std::vector<TournamentData> myTournamentResults;

    static MyTournamentResultsResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament
