/*
 * Holds the joined runs as pairs of tournament and schedule id, convertible from JSON and back.
 */
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/TournamentAndScheduleId.h"

namespace QuorvaneSocial::Tournament {

// The runs the player has joined.
class MyTournamentsResponse {
public:
    std::vector<TournamentAndScheduleId> myTournamentIds;

    static MyTournamentsResponse FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament
