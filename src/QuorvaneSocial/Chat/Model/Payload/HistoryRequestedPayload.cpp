/*
 * Writes a history request; ordered_json keeps insertion order, so the order of the statements
 * sets the order of the keys on the wire.
 */
#include "QuorvaneSocial/Chat/Model/Payload/HistoryRequestedPayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json HistoryRequestedPayload::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ChatWireType::WriteIfPresent(json, "from_message_id", FromMessageId);
    json["limit"] = Limit;
    ChatWireType::WriteIfPresent(json, "request_id", RequestId);
    return json;
}
