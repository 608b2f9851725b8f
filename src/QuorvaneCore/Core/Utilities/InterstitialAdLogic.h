#pragma once

#include <nlohmann/json.hpp>

// When interstitials may be shown, as the backend sets it per segment.
class InterstitialAdLogic {
public:
    float reduce_value = 0;
    float display_time_interval = 0;  // seconds
    int first_level_to_display = 0;
    int level_frequency = 0;

    static InterstitialAdLogic FromJson(const nlohmann::json& json);
};
