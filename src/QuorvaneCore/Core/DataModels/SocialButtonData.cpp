/*
 * Converts one button to and from JSON under the same four keys. FromJson fills a default record,
 * so a button whose "active" and "reward" are missing is inactive and gives 0.
 */
#include "QuorvaneCore/Core/DataModels/SocialButtonData.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

SocialButtonData SocialButtonData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    SocialButtonData d;
    Read(json, "name", d.name);
    Read(json, "url", d.url);
    Read(json, "active", d.active);
    Read(json, "reward", d.reward);
    return d;
}

nlohmann::ordered_json SocialButtonData::ToJson() const {
    using platform::json_write::Text;
    nlohmann::ordered_json json;
    json["name"] = Text(name);
    json["url"] = Text(url);
    json["active"] = active;
    json["reward"] = reward;
    return json;
}
