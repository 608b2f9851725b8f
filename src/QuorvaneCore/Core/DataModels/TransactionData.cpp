/*
 * Writes a currency change after the common fields.
 */
#include "QuorvaneCore/Core/DataModels/TransactionData.h"

nlohmann::ordered_json TransactionData::ToJson() const {
    nlohmann::ordered_json json = BaseData::ToJson();
    // Both arms are wrapped because the conditional operator needs a common type for text and
    // null.
    json["type"] = type ? nlohmann::ordered_json(*type) : nlohmann::ordered_json(nullptr);
    json["amount"] = amount;
    json["final_amount"] = final_amount;
    json["source"] = source ? nlohmann::ordered_json(*source) : nlohmann::ordered_json(nullptr);
    json["level"] = level;
    return json;
}
