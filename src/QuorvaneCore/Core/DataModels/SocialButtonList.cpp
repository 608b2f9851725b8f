/*
 * Converts the button list to and from JSON, leaving each button's members to SocialButtonData.
 */
#include "QuorvaneCore/Core/DataModels/SocialButtonList.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

SocialButtonList SocialButtonList::FromJson(const nlohmann::json& json) {
    SocialButtonList d;
    platform::json_read::Read(json, "buttons", d.buttons);
    return d;
}

SocialButtonList SocialButtonList::FromJsonText(std::string_view text) {
    const auto json = platform::json_read::ParseText(text);
    // The parsed value is only dereferenced when ParseText produced one; otherwise the list is
    // empty.
    return json ? FromJson(*json) : SocialButtonList{};
}

nlohmann::ordered_json SocialButtonList::ToJson() const {
    nlohmann::ordered_json json;
    json["buttons"] = platform::json_write::List(buttons);
    return json;
}
