#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/StateInfo.h"

namespace QuorvaneSocial::Tournament::Model {

// The states of several runs. Nothing in this SDK asks for it yet.
class TournamentStatesResponse {
public:
    std::vector<StateInfo> tournamentStates;

    static TournamentStatesResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
