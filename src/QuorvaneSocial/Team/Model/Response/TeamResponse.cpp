/*
 * Maps a whole team to and from JSON, members and objectives included. Reading goes down through
 * the nested records, TeamMemberResponse for the members and TeamStat for the objectives, and
 * writing goes back up through List and Record. Both directions use the same thirteen keys, so a
 * new field has to be added to both to survive a round trip.
 */
#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Response {

using platform::json_read::Read;
using platform::json_write::List;
using platform::json_write::Record;
using platform::json_write::Text;

TeamResponse TeamResponse::FromJson(const nlohmann::json& json) {
    TeamResponse team;
    Read(json, "badge", team.Badge);
    Read(json, "capacity", team.Capacity);
    Read(json, "description", team.Description);
    Read(json, "name", team.Name);
    Read(json, "required_level", team.RequiredLevel);
    Read(json, "server_id", team.ServerId);
    Read(json, "size", team.Size);
    Read(json, "team_id", team.TeamId);
    Read(json, "team_members", team.TeamMembers);
    // Kept as a plain int, so a number outside the TeamType enum is stored and written back
    // unchanged.
    Read(json, "team_type", team.TeamType);
    Read(json, "online_count", team.OnlineCount);
    Read(json, "country", team.Country);
    // Stays null when nothing is read into it; check it before use.
    Read(json, "team_stat", team.TeamStat);
    return team;
}

nlohmann::ordered_json TeamResponse::ToJson() const {
    return {{"badge", Badge},
            {"capacity", Capacity},
            {"description", Text(Description)},
            {"name", Text(Name)},
            {"required_level", RequiredLevel},
            {"server_id", ServerId},
            {"size", Size},
            {"team_id", Text(TeamId)},
            {"team_members", List(TeamMembers)},
            {"team_type", TeamType},
            {"online_count", OnlineCount},
            {"country", Text(Country)},
            {"team_stat", Record(TeamStat)}};
}

}  // namespace QuorvaneSocial::Team::Model::Response
