/*
 * Maps one tournament run's ids, dates and state between JSON and a struct, with the same five
 * keys in both directions.
 */
#include "QuorvaneSocial/Tournament/Model/StateInfo.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament::Model {

using platform::json_read::Read;

StateInfo StateInfo::FromJson(const nlohmann::json& json) {
    StateInfo info;
    Read(json, "tournament_id", info.tournamentId);
    Read(json, "schedule_id", info.scheduleId);
    Read(json, "start_date", info.startDate);
    Read(json, "end_date", info.endDate);
    // ReadState seeds its int from the current value, here Pending; a number outside the enum,
    // such as 7, is kept and written back as 7.
    ReadState(json, "state", info.state);
    return info;
}

nlohmann::ordered_json StateInfo::ToJson() const {
    return {{"tournament_id", tournamentId},
            {"schedule_id", scheduleId},
            {"start_date", startDate},
            {"end_date", endDate},
            {"state", static_cast<int>(state)}};
}

}  // namespace QuorvaneSocial::Tournament::Model
