/*
 * Writes an outgoing chat message; without a Body the result is an object with no keys.
 */
#include "QuorvaneSocial/Chat/Model/Payload/NewMessagePayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json NewMessagePayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ChatWireType::WriteIfPresent(json, "body", Body);
    return json;
}
