#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/SocialButtonData.h"

class SocialButtonList {
public:
    std::vector<SocialButtonData> buttons;

    static SocialButtonList FromJson(const nlohmann::json& json);
    // Never throws: text that is not a JSON object reads as no buttons.
    static SocialButtonList FromJsonText(std::string_view text);
    nlohmann::ordered_json ToJson() const;
};
