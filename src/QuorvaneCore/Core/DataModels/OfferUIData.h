#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/DataModels/ComponentData.h"
#include "QuorvaneCore/Core/DataModels/ContainerData.h"

// An offer screen: its frame and its elements, in drawing order.
class OfferUIData {
public:
    std::shared_ptr<ContainerData> container;  // null when the screen gives none
    std::vector<ComponentData> components;

    static OfferUIData FromJson(const nlohmann::json& json);
    // Never throws: text that is not a JSON object reads as an empty screen.
    static OfferUIData FromJsonText(std::string_view text);
    nlohmann::ordered_json ToJson() const;
};
