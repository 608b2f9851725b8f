/*
 * A named, numbered group of segment categories, with a static factory that builds it from JSON.
 */
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/SegmentCategory.h"

class SegmentGroup {
public:
    std::string name;
    int segmentId = 0;  // JSON "segment_id"
    std::vector<SegmentCategory> categories;

    static SegmentGroup FromJson(const nlohmann::json& json);
};
