/*
 * Converts one rule to and from JSON under the same three keys; a rule read without "unique" keeps
 * false and so may be sent repeatedly.
 */
#include "QuorvaneCore/Core/DataModels/Events.h"

#include "platform/JsonRead.h"

nlohmann::ordered_json Events::ToJson() const {
    nlohmann::ordered_json json;
    json["token"] = token;
    json["condition"] = condition;
    json["unique"] = unique;
    return json;
}

Events Events::FromJson(const nlohmann::json& json) {
    Events record;
    platform::json_read::Read(json, "token", record.token);
    platform::json_read::Read(json, "condition", record.condition);
    platform::json_read::Read(json, "unique", record.unique);
    return record;
}
