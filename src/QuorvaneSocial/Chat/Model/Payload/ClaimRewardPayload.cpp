/*
 * Writes a reward claim as JSON; with no target id the result is an empty object.
 */
#include "QuorvaneSocial/Chat/Model/Payload/ClaimRewardPayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json ClaimRewardPayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ChatWireType::WriteIfPresent(json, "target_message_id", TargetMessageId);
    return json;
}
