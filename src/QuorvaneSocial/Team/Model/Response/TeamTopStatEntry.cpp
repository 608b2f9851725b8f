/*
 * Reads one row of the team ranking: the stat, its value and the team that holds it.
 */
#include "QuorvaneSocial/Team/Model/Response/TeamTopStatEntry.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::Model::Response {

using platform::json_read::Read;

TeamTopStatEntry TeamTopStatEntry::FromJson(const nlohmann::json& json) {
    TeamTopStatEntry entry;
    Read(json, "name", entry.Name);
    Read(json, "stat_meta_id", entry.StatMetaId);
    Read(json, "schedule_id", entry.ScheduleId);
    Read(json, "dimension", entry.Dimension);
    Read(json, "value", entry.Value);
    // The pointer starts null, so an entry can come without a team and users must check it.
    Read(json, "team", entry.Team);
    return entry;
}

}  // namespace QuorvaneSocial::Team::Model::Response
