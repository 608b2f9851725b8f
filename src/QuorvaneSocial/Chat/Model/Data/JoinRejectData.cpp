/*
 * Parses a join rejection by handing the JSON to the inherited ReadActionFields.
 */
#include "QuorvaneSocial/Chat/Model/Data/JoinRejectData.h"

JoinRejectData JoinRejectData::FromJson(const nlohmann::json& json) {
    JoinRejectData record;
    record.ReadActionFields(json);
    return record;
}
