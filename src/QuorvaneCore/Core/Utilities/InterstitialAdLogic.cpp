/*
 * Builds the interstitial limits from JSON, starting from a record whose four values are zero and
 * reading each member by its own name.
 */
#include "QuorvaneCore/Core/Utilities/InterstitialAdLogic.h"

#include "platform/JsonRead.h"

InterstitialAdLogic InterstitialAdLogic::FromJson(const nlohmann::json& json) {
    InterstitialAdLogic logic;
    platform::json_read::Read(json, "reduce_value", logic.reduce_value);
    platform::json_read::Read(json, "display_time_interval", logic.display_time_interval);
    platform::json_read::Read(json, "first_level_to_display", logic.first_level_to_display);
    platform::json_read::Read(json, "level_frequency", logic.level_frequency);
    return logic;
}
