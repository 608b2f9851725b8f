/*
 * Stamps a social request body on construction with the session start time and a request id, and
 * writes both ahead of a derived request's own keys.
 */
#include "QuorvaneSocial/Model/SocialBaseData.h"

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

namespace QuorvaneSocial::Model {

std::int64_t SocialBaseData::CurrentSessionStartTime() {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) return 0;
    // A core without a session also gives 0, so the result does not tell that case from a missing
    // core.
    const std::shared_ptr<SessionData> session = core->GetCurrentSession();
    return session ? session->start_time : 0;
}

SocialBaseData::SocialBaseData() {
    FillBaseData(CurrentSessionStartTime());
    // Taken once here, so calling ToJson twice on one record writes the same request_id.
    requestId = Utils::Timestamp();
}

void SocialBaseData::WriteSocialBaseFields(nlohmann::ordered_json& json) const {
    WriteBaseFields(json);
    json["request_id"] = requestId;
}

nlohmann::ordered_json SocialBaseData::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    WriteSocialBaseFields(json);
    return json;
}

}  // namespace QuorvaneSocial::Model
