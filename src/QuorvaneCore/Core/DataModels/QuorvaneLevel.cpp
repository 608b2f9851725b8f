/*
 * Stores the current level as JSON and restores it, from text through FromJsonText or from a
 * parsed value through FromJson.
 */
#include "QuorvaneCore/Core/DataModels/QuorvaneLevel.h"

#include "platform/JsonRead.h"

nlohmann::ordered_json QuorvaneLevel::ToJson() const {
    nlohmann::ordered_json json;
    json["level"] = level;
    json["original_level"] = original_level;
    json["level_time"] = level_time;
    return json;
}

QuorvaneLevel QuorvaneLevel::FromJson(const nlohmann::json& json) {
    QuorvaneLevel record;
    platform::json_read::Read(json, "level", record.level);
    platform::json_read::Read(json, "original_level", record.original_level);
    platform::json_read::Read(json, "level_time", record.level_time);
    return record;
}

QuorvaneLevel QuorvaneLevel::FromJsonText(std::string_view text) {
    const std::optional<nlohmann::json> json = platform::json_read::ParseText(text);
    // Valid JSON is not enough: "[1]" parses but is no object, so it gives the fresh record with
    // level -1.
    if (!json || !json->is_object()) return QuorvaneLevel();
    return FromJson(*json);
}
