/*
 * Writes the body used for both top-stat lists, teams and players: the common fields, the stat and
 * the limit.
 */
#include "QuorvaneSocial/Team/Model/Request/TopStatRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json TopStatRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["stat_meta_id"] = platform::json_write::Text(StatMetaId);
    json["limit"] = Limit;
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
