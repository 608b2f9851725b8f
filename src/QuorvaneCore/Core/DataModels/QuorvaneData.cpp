/*
 * Writes the envelope; data goes in as a JSON string, so the inner record is escaped text, not a
 * nested object.
 */
#include "QuorvaneCore/Core/DataModels/QuorvaneData.h"

nlohmann::ordered_json QuorvaneData::ToJson() const {
    nlohmann::ordered_json json;
    json["data"] = data;
    json["current_session_id"] = current_session_id;
    json["is_offline"] = is_offline;
    json["is_fail"] = is_fail;
    return json;
}
