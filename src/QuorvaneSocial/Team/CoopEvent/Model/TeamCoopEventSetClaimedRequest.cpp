/*
 * Writes a claim as JSON: the common fields, then the three ids that name the event, the reward
 * and the schedule.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventSetClaimedRequest.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

nlohmann::ordered_json TeamCoopEventSetClaimedRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["coop_event_id"] = CoopEventId;
    json["reward_id"] = RewardId;
    json["schedule_id"] = ScheduleId;
    return json;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
