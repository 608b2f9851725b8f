/*
 * Carries the list of rules to and from JSON, leaving each rule's own members to Events.
 */
#include "QuorvaneCore/Core/DataModels/EventLogicResponse.h"

#include "platform/JsonRead.h"

nlohmann::ordered_json EventLogicResponse::ToJson() const {
    nlohmann::ordered_json json;
    // Set before the loop so that no rules still gives an empty list.
    json["events"] = nlohmann::ordered_json::array();
    for (const Events& rule : events) json["events"].push_back(rule.ToJson());
    return json;
}

EventLogicResponse EventLogicResponse::FromJson(const nlohmann::json& json) {
    EventLogicResponse record;
    platform::json_read::Read(json, "events", record.events);
    return record;
}
