#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One category of a segment group; the user is in it when the condition holds.
class SegmentCategory {
public:
    std::string name;
    int categoryId = 0;  // JSON "category_id"
    // A rule expression over the user's variables; absent or empty matches everyone.
    std::optional<std::string> condition;

    static SegmentCategory FromJson(const nlohmann::json& json);
};
