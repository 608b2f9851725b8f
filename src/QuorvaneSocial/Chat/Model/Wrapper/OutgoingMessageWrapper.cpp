/*
 * Builds the envelope in an ordered JSON object, so the order of the writes is the wire order,
 * then dumps it to text.
 */
#include "QuorvaneSocial/Chat/Model/Wrapper/OutgoingMessageWrapper.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

nlohmann::ordered_json OutgoingMessageWrapper::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    ChatWireType::WriteIfPresent(json, "id", Id);
    ChatWireType::WriteIfPresent(json, "type", Type);
    ChatWireType::WriteIfPresent(json, "channel", Channel);
    // An empty object is still written; only null omits the member.
    if (!Payload.is_null()) json["payload"] = Payload;
    return json;
}

std::string OutgoingMessageWrapper::ToText() const {
    return ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
