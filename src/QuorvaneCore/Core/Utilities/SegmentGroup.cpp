/*
 * Builds a segment group from JSON, reading its name, its id and the nested list of categories.
 */
#include "QuorvaneCore/Core/Utilities/SegmentGroup.h"

#include "platform/JsonRead.h"

SegmentGroup SegmentGroup::FromJson(const nlohmann::json& json) {
    SegmentGroup group;
    platform::json_read::Read(json, "name", group.name);
    platform::json_read::Read(json, "segment_id", group.segmentId);
    platform::json_read::Read(json, "categories", group.categories);
    return group;
}
