/*
 * Builds an event from a reply's JSON object, one named key per field, starting from the header's
 * defaults.
 */
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventResponse.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::CoopEvent::Model {

using platform::json_read::Read;

TeamCoopEventResponse TeamCoopEventResponse::FromJson(const nlohmann::json& json) {
    TeamCoopEventResponse event;
    Read(json, "id", event.Id);
    Read(json, "name", event.Name);
    Read(json, "description", event.Description);
    Read(json, "total_score", event.TotalScore);
    Read(json, "end_date", event.EndDate);
    // Members and rewards are read as whole lists; their element types each have a FromJson of
    // their own.
    Read(json, "members", event.Members);
    Read(json, "rewards", event.Rewards);
    Read(json, "schedule_id", event.ScheduleId);
    return event;
}

}  // namespace QuorvaneSocial::Team::CoopEvent::Model
