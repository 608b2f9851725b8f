/*
 * Writes the answer to a help request, naming that request's message when its id is set.
 */
#include "QuorvaneSocial/Chat/Model/Payload/SendHelpPayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json SendHelpPayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ChatWireType::WriteIfPresent(json, "target_message_id", TargetMessageId);
    return json;
}
