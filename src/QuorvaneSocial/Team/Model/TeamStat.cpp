/*
 * Maps a team's past and current objectives to and from JSON.
 */
#include "QuorvaneSocial/Team/Model/TeamStat.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model {

using platform::json_read::Read;
using platform::json_write::List;

TeamStat TeamStat::FromJson(const nlohmann::json& json) {
    TeamStat stat;
    // The wire calls these lists stats where the members say objectives; ToJson must use the same
    // two keys.
    Read(json, "previous_stats", stat.PreviousObjectives);
    Read(json, "current_stats", stat.CurrentObjectives);
    return stat;
}

nlohmann::ordered_json TeamStat::ToJson() const {
    return {{"previous_stats", List(PreviousObjectives)}, {"current_stats", List(CurrentObjectives)}};
}

}  // namespace QuorvaneSocial::Team::Model
