/*
 * Writes the common fields and then the id of the team to join.
 */
#include "QuorvaneSocial/Team/Model/Request/JoinTeamRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json JoinTeamRequest::ToJson() const {
    // Starting from the base object is what carries the common fields into the body.
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["team_id"] = platform::json_write::Text(TeamId);
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
