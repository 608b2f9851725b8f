#pragma once

#include <nlohmann/json.hpp>

// The frame of an offer screen, in the design's units.
class ContainerData {
public:
    double width = 0;
    double height = 0;

    static ContainerData FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};
