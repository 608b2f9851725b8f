/*
 * Builds the segment targeting by reading the JSON member "segments" into its list.
 */
#include "QuorvaneCore/Core/Utilities/SegmentConfig.h"

#include "platform/JsonRead.h"

SegmentConfig SegmentConfig::FromJson(const nlohmann::json& json) {
    SegmentConfig config;
    platform::json_read::Read(json, "segments", config.segments);
    return config;
}
