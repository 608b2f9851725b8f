#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentState.h"

namespace QuorvaneSocial::Tournament::Model {

// The state of one tournament run in a states reply; times in Unix seconds.
class StateInfo {
public:
    int tournamentId = 0;
    int scheduleId = 0;
    std::int64_t startDate = 0;
    std::int64_t endDate = 0;
    TournamentState state = TournamentState::Pending;

    static StateInfo FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament::Model
