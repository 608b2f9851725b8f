/*
 * Writes the one body shared by promoting, demoting, kicking, accepting and rejecting, which add
 * no fields of their own.
 */
#include "QuorvaneSocial/Team/Model/Request/TargetMemberRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json TargetMemberRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["target_social_id"] = platform::json_write::Text(TargetSocialId);
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
