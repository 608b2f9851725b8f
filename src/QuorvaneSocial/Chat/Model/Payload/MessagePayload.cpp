/*
 * Parses the members of a message payload and tells whether the one for a given kind is there.
 * FromJson tries the key of each kind without knowing which one is meant, because payload_type
 * lies outside this object, so callers pass the kind to Has separately.
 */
#include "QuorvaneSocial/Chat/Model/Payload/MessagePayload.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "platform/JsonRead.h"

bool MessagePayload::Has(std::string_view payloadType) const {
    const std::string kind = ChatWireType::ToLower(payloadType);
    // An empty text counts as present, since has_value looks at the optional and not at the
    // length.
    if (kind == ChatWireType::Text) return TextMessage.has_value();
    if (kind == ChatWireType::HelpRequest) return HelpRequest != nullptr;
    if (kind == ChatWireType::Reward) return Reward != nullptr;
    if (kind == ChatWireType::JoinRequest) return JoinRequest != nullptr;
    if (kind == ChatWireType::JoinAccept) return JoinAccept != nullptr;
    if (kind == ChatWireType::JoinReject) return JoinReject != nullptr;
    if (kind == ChatWireType::Kick) return Kick != nullptr;
    if (kind == ChatWireType::MemberLeft) return MemberLeft != nullptr;
    if (kind == ChatWireType::MemberRoleUpdated) return MemberRoleUpdated != nullptr;
    return false;
}

MessagePayload MessagePayload::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    MessagePayload record;
    // The kind is "text" but its key is "text_message", so a payload_type cannot simply be used as
    // the key.
    Read(json, "text_message", record.TextMessage);
    Read(json, "help_request", record.HelpRequest);
    Read(json, "reward", record.Reward);
    Read(json, "join_request", record.JoinRequest);
    Read(json, "join_accept", record.JoinAccept);
    Read(json, "join_reject", record.JoinReject);
    Read(json, "kick", record.Kick);
    Read(json, "member_left", record.MemberLeft);
    Read(json, "member_role_updated", record.MemberRoleUpdated);
    return record;
}
