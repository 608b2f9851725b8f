#pragma once

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament {

// A (tournament, schedule) pair. Read from "tournament_id" or, from the replies that
// call it so, "id" ("tournament_id" wins when both are there); always written as
// "tournament_id".
class TournamentAndScheduleId {
public:
    int tournamentId = 0;
    int scheduleId = 0;

    static TournamentAndScheduleId FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Tournament
