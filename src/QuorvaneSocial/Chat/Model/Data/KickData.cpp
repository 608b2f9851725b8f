/*
 * Parses a kick by letting the inherited ReadActionFields fill the record.
 */
#include "QuorvaneSocial/Chat/Model/Data/KickData.h"

KickData KickData::FromJson(const nlohmann::json& json) {
    KickData record;
    record.ReadActionFields(json);
    return record;
}
