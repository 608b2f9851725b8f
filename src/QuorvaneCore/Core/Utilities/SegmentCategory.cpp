/*
 * Fills a default-built category from its JSON object; the field categoryId is read from the
 * snake-case member "category_id".
 */
#include "QuorvaneCore/Core/Utilities/SegmentCategory.h"

#include "platform/JsonRead.h"

SegmentCategory SegmentCategory::FromJson(const nlohmann::json& json) {
    SegmentCategory category;
    platform::json_read::Read(json, "name", category.name);
    platform::json_read::Read(json, "category_id", category.categoryId);
    platform::json_read::Read(json, "condition", category.condition);
    return category;
}
