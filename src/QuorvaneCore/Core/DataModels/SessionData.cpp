/*
 * Creates sessions and writes them with their start and end times after the common fields.
 */
#include "QuorvaneCore/Core/DataModels/SessionData.h"

#include "QuorvaneCore/Core/Utilities/Utils.h"

std::shared_ptr<SessionData> SessionData::CreateSessionData() {
    auto session = std::make_shared<SessionData>();
    // Must come before FillBaseData, which takes this value as the session's id.
    session->start_time = Utils::Timestamp();
    session->FillBaseData(session->start_time);
    return session;
}

nlohmann::ordered_json SessionData::ToJson() const {
    nlohmann::ordered_json json = BaseData::ToJson();
    json["start_time"] = start_time;
    json["end_time"] = end_time;
    return json;
}
