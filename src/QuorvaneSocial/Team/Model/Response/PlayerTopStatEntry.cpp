/*
 * Reads one row of the player ranking: the stat, its value and the player who holds it.
 */
#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatEntry.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::Model::Response {

using platform::json_read::Read;

PlayerTopStatEntry PlayerTopStatEntry::FromJson(const nlohmann::json& json) {
    PlayerTopStatEntry entry;
    Read(json, "name", entry.Name);
    Read(json, "stat_meta_id", entry.StatMetaId);
    Read(json, "schedule_id", entry.ScheduleId);
    Read(json, "dimension", entry.Dimension);
    Read(json, "value", entry.Value);
    // The pointer starts null, so an entry can come without a player and users must check it.
    Read(json, "player", entry.Player);
    return entry;
}

}  // namespace QuorvaneSocial::Team::Model::Response
