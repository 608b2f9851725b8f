/*
 * Converts a whole offer screen to and from JSON, leaving the members of the frame and the
 * elements to their own classes.
 */
#include "QuorvaneCore/Core/DataModels/OfferUIData.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

OfferUIData OfferUIData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    OfferUIData d;
    Read(json, "container", d.container);
    Read(json, "components", d.components);
    return d;
}

OfferUIData OfferUIData::FromJsonText(std::string_view text) {
    const auto json = platform::json_read::ParseText(text);
    // When ParseText yields nothing, the result has a null container and no components.
    return json ? FromJson(*json) : OfferUIData{};
}

nlohmann::ordered_json OfferUIData::ToJson() const {
    nlohmann::ordered_json json;
    json["container"] = platform::json_write::Record(container);
    json["components"] = platform::json_write::List(components);
    return json;
}
