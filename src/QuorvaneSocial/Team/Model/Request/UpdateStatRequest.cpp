/*
 * Writes the common fields, then the stat, how to apply the value, and the value itself.
 */
#include "QuorvaneSocial/Team/Model/Request/UpdateStatRequest.h"

#include "QuorvaneSocial/Team/Model/Enum/StatOpJsonConverter.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json UpdateStatRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["stat_meta_id"] = platform::json_write::Text(StatMetaId);
    // An Op outside the enum throws here, so the half-filled object is dropped and no body is
    // returned.
    json["op"] = Enum::StatOpJsonConverter::Write(Op);
    json["val"] = Val;
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
