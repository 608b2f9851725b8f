#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/SegmentGroup.h"

// The segment targeting of the open response: groups of categories the ad
// mediation matches the user against.
class SegmentConfig {
public:
    std::vector<SegmentGroup> segments;

    static SegmentConfig FromJson(const nlohmann::json& json);
};
