/*
 * Reads one stat record from JSON and writes it back under the same four keys.
 */
#include "QuorvaneSocial/Team/Model/MemberStat.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model {

using platform::json_read::Read;
using platform::json_write::Text;

MemberStat MemberStat::FromJson(const nlohmann::json& json) {
    MemberStat stat;
    Read(json, "name", stat.Name);
    Read(json, "stat_meta_id", stat.StatMetaId);
    Read(json, "schedule_id", stat.ScheduleId);
    Read(json, "value", stat.Value);
    return stat;
}

nlohmann::ordered_json MemberStat::ToJson() const {
    // Each inner pair starts with a string, so nlohmann builds an object and not an array, and
    // ordered_json keeps the keys in this order.
    return {{"name", Text(Name)}, {"stat_meta_id", Text(StatMetaId)}, {"schedule_id", ScheduleId}, {"value", Value}};
}

}  // namespace QuorvaneSocial::Team::Model
