/*
 * Builds one key and value pair from JSON, both starting empty so that AdConfig::GetList can
 * detect a missing side.
 */
#include "QuorvaneCore/Core/Utilities/AdConfigParameter.h"

#include "platform/JsonRead.h"

AdConfigParameter AdConfigParameter::FromJson(const nlohmann::json& json) {
    AdConfigParameter parameter;
    platform::json_read::Read(json, "key", parameter.key);
    platform::json_read::Read(json, "value", parameter.value);
    return parameter;
}
