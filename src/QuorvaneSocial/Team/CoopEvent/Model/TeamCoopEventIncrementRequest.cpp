/*
 * Writes a score raise as JSON, adding the event id and score to the common fields from
 * SocialBaseData.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventIncrementRequest.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

nlohmann::ordered_json TeamCoopEventIncrementRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["coop_event_id"] = CoopEventId;
    json["score"] = Score;
    return json;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
