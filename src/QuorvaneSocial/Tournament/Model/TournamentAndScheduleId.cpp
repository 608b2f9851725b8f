/*
 * Reads and writes a tournament and schedule id pair, accepting two spellings of the tournament
 * key but writing one.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentAndScheduleId.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament {

using platform::json_read::Read;

TournamentAndScheduleId TournamentAndScheduleId::FromJson(const nlohmann::json& json) {
    TournamentAndScheduleId ids;
    // The order decides the winner: with "id" 4 and "tournament_id" 9, the second read overwrites
    // 4 with 9.
    Read(json, "id", ids.tournamentId);
    Read(json, "tournament_id", ids.tournamentId);
    Read(json, "schedule_id", ids.scheduleId);
    return ids;
}

nlohmann::ordered_json TournamentAndScheduleId::ToJson() const {
    return {{"tournament_id", tournamentId}, {"schedule_id", scheduleId}};
}

}  // namespace QuorvaneSocial::Tournament
