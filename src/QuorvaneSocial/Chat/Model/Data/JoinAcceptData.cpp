/*
 * Fills an accept record through the action-field reader inherited from ChatActionData.
 */
#include "QuorvaneSocial/Chat/Model/Data/JoinAcceptData.h"

JoinAcceptData JoinAcceptData::FromJson(const nlohmann::json& json) {
    JoinAcceptData record;
    record.ReadActionFields(json);
    return record;
}
