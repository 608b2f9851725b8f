/*
 * Builds the request body by letting the social base write its fields first, then adding the war's
 * id after them.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::War::Model {

nlohmann::ordered_json TeamWarRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["team_war_id"] = platform::json_write::Text(TeamWarId);
    return json;
}

}  // namespace QuorvaneSocial::Team::War::Model
