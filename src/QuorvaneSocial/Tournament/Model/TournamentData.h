#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentState.h"

namespace QuorvaneSocial::Tournament {

// One tournament run as the lists and the results name it; times in Unix seconds.
class TournamentData {
public:
    int tournamentID = 0;
    int scheduleID = 0;
    std::int64_t startDateUnix = 0;
    std::int64_t endDateUnix = 0;
    TournamentState tournamentState = TournamentState::Pending;

    static TournamentData FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament
