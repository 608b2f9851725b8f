/*
 * Reads and writes the frame's two sizes under the same keys; a size that Read does not fill stays
 * 0.
 */
#include "QuorvaneCore/Core/DataModels/ContainerData.h"

#include "platform/JsonRead.h"

ContainerData ContainerData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    ContainerData d;
    Read(json, "width", d.width);
    Read(json, "height", d.height);
    return d;
}

nlohmann::ordered_json ContainerData::ToJson() const {
    nlohmann::ordered_json json;
    json["width"] = width;
    json["height"] = height;
    return json;
}
