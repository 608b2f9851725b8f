/*
 * Writes a request about one event as JSON: SocialBaseData's common fields plus the event id.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventRequest.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

nlohmann::ordered_json TeamCoopEventRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["coop_event_id"] = CoopEventId;
    return json;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
