/*
 * Maps a board entry's team to and from JSON. The texts are plain strings, so unset ones are
 * written as "", not null.
 */
#include "QuorvaneSocial/Model/TeamInfo.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Model {

using platform::json_read::Read;

TeamInfo TeamInfo::FromJson(const nlohmann::json& json) {
    TeamInfo info;
    Read(json, "team_id", info.teamId);
    Read(json, "team_name", info.teamName);
    return info;
}

nlohmann::ordered_json TeamInfo::ToJson() const { return {{"team_id", teamId}, {"team_name", teamName}}; }

}  // namespace QuorvaneSocial::Model
