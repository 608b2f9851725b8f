/*
 * Writes the common fields, then the amount to add and the stat it goes to.
 */
#include "QuorvaneSocial/Team/Model/Request/IncrementStatRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json IncrementStatRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["incr_val"] = IncrementValue;
    // StatId goes out under the same key as the StatMetaId of UpdateStatRequest.
    json["stat_meta_id"] = platform::json_write::Text(StatId);
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
