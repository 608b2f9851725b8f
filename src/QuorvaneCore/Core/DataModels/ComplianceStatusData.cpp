/*
 * Appends the accepted flag after the common fields that BaseData writes.
 */
#include "QuorvaneCore/Core/DataModels/ComplianceStatusData.h"

nlohmann::ordered_json ComplianceStatusData::ToJson() const {
    nlohmann::ordered_json json = BaseData::ToJson();
    json["accepted"] = accepted;
    return json;
}
