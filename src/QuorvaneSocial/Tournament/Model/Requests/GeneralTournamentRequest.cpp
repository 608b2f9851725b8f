#include "QuorvaneSocial/Tournament/Model/Requests/GeneralTournamentRequest.h"

#include "QuorvaneSocial/Model/SocialBaseData.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

GeneralTournamentRequest::GeneralTournamentRequest() {
    FillBaseData(QuorvaneSocial::Model::SocialBaseData::CurrentSessionStartTime());
    quorvaneId = user_id;
}

nlohmann::ordered_json GeneralTournamentRequest::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    WriteBaseFields(json);
    // The base has a "quorvane_id" of its own: this one takes its place.
    json["quorvane_id"] = platform::json_write::Text(quorvaneId);
    return json;
}

}  // namespace QuorvaneSocial::Tournament::Model
