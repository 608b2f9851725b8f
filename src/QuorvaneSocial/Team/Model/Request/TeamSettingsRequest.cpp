/*
 * Writes the settings body that creating and updating a team share, after the common fields.
 */
#include "QuorvaneSocial/Team/Model/Request/TeamSettingsRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

using platform::json_write::Text;

nlohmann::ordered_json TeamSettingsRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["badge"] = Badge;
    json["capacity"] = Capacity;
    json["name"] = Text(Name);
    json["required_level"] = RequiredLevel;
    // Inside this class TeamType is the int member, not the enum, so the number goes out
    // unchecked, 1 for CLOSED.
    json["team_type"] = TeamType;
    json["description"] = Text(Description);
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
