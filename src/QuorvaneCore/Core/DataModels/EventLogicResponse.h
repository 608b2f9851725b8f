#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/Events.h"

// The SDK backend's answer to the rule request: the rules in the order to check them.
class EventLogicResponse {
public:
    std::vector<Events> events;

    nlohmann::ordered_json ToJson() const;
    // Lenient: a missing or non-list member gives no rules, entries that are not
    // objects are passed over.
    static EventLogicResponse FromJson(const nlohmann::json& json);
};
