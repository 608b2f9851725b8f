/*
 * Converts a tag and its entries to and from JSON, writing absent entries as null, which reads
 * back as absent.
 */
#include "QuorvaneCore/Core/Utilities/ConfigResponse.h"

#include "platform/JsonRead.h"

ConfigResponse ConfigResponse::FromJson(const nlohmann::json& json) {
    ConfigResponse response;
    platform::json_read::Read(json, "tag", response.tag);
    const nlohmann::json* data = platform::json_read::Member(json, "data");
    if (data != nullptr && data->is_object()) {
        response.data = RemoteParameters::FromJson(*data);
    } else {
        // The member starts as an empty set of entries, so without this reset unusable data would
        // pass for a valid empty configuration.
        response.data.reset();
    }
    return response;
}

nlohmann::json ConfigResponse::ToJson() const {
    return nlohmann::json{{"tag", tag}, {"data", data ? data->ToJson() : nlohmann::json(nullptr)}};
}

std::string ConfigResponse::EmptyJson() { return ConfigResponse().ToJson().dump(); }
