/*
 * Maps one tournament run between JSON and a struct. The run's id travels under "id" here, not
 * "tournament_id" as in StateInfo, so the two JSON forms are not interchangeable.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentData.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament {

using platform::json_read::Read;

TournamentData TournamentData::FromJson(const nlohmann::json& json) {
    TournamentData data;
    Read(json, "id", data.tournamentID);
    Read(json, "schedule_id", data.scheduleID);
    Read(json, "start_date", data.startDateUnix);
    Read(json, "end_date", data.endDateUnix);
    ReadState(json, "state", data.tournamentState);
    return data;
}

nlohmann::ordered_json TournamentData::ToJson() const {
    // The state goes out as its number, Running as 1, which is the form ReadState takes back in.
    return {{"id", tournamentID},
            {"schedule_id", scheduleID},
            {"start_date", startDateUnix},
            {"end_date", endDateUnix},
            {"state", static_cast<int>(tournamentState)}};
}

}  // namespace QuorvaneSocial::Tournament
