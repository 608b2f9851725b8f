/*
 * Maps one team member to and from JSON, with the nested profile and the list of stats. The same
 * record serves for members inside a TeamResponse and for the entries of both join-request lists.
 */
#include "QuorvaneSocial/Team/Model/TeamMemberResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model {

using platform::json_read::Read;
using platform::json_write::List;
using platform::json_write::Record;
using platform::json_write::Text;

TeamMemberResponse TeamMemberResponse::FromJson(const nlohmann::json& json) {
    TeamMemberResponse member;
    Read(json, "helps", member.Helps);
    Read(json, "player_info", member.PlayerInfo);
    // The default 0 is also the number of REQUESTED, so a role that was never read looks like a
    // pending request.
    Read(json, "role", member.Role);
    Read(json, "score", member.Score);
    Read(json, "score_2", member.Score2);
    Read(json, "social_id", member.SocialId);
    Read(json, "team_id", member.TeamId);
    Read(json, "status", member.Status);
    Read(json, "stats", member.Stats);
    return member;
}

nlohmann::ordered_json TeamMemberResponse::ToJson() const {
    return {{"helps", Helps},
            {"player_info", Record(PlayerInfo)},
            {"role", Role},
            {"score", Score},
            {"score_2", Score2},
            {"social_id", Text(SocialId)},
            {"team_id", Text(TeamId)},
            {"status", Status},
            {"stats", List(Stats)}};
}

}  // namespace QuorvaneSocial::Team::Model
