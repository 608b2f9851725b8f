/*
 * Turns a parsed payload into the message subclass that its kind names. FromPayload lowercases the
 * kind, compares it with the ChatWireType names and passes the matching payload member to that
 * subclass's FromData. An absent kind, an unknown kind and a missing member all give null, so a
 * caller must check the result before filling in the shared fields.
 */
#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

#include "QuorvaneSocial/Chat/Model/ChatWireType.h"
#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRejectMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/JoinRequestMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/KickMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/TextMessage.h"
#include "QuorvaneSocial/Chat/Model/Payload/MessagePayload.h"

namespace {

// A kind whose member is missing makes no message, so a half-read payload never shows
// up as an empty one.
template <class Message, class Data>
std::shared_ptr<ChatMessage> FromMember(const std::shared_ptr<Data>& data) {
    // FromData takes a reference, so a null pointer has to be stopped before it is dereferenced.
    if (!data) return nullptr;
    return Message::FromData(*data);
}

}  // namespace

std::shared_ptr<ChatMessage> ChatMessage::FromPayload(const std::optional<std::string>& payloadType,
                                                      const MessagePayload& payload) {
    if (!payloadType) return nullptr;
    // The server's case may vary: "Text" and "TEXT" both become "text" before the comparisons.
    const std::string kind = ChatWireType::ToLower(*payloadType);
    if (kind == ChatWireType::Text) {
        // The text is an optional string, not a shared_ptr, so it cannot go through FromMember. A
        // present but empty text still makes a message.
        if (!payload.TextMessage) return nullptr;
        return TextMessage::FromData(*payload.TextMessage);
    }
    // A kind added here also needs its member in MessagePayload and a line in both Has and
    // FromJson there.
    if (kind == ChatWireType::HelpRequest) return FromMember<HelpMessage>(payload.HelpRequest);
    if (kind == ChatWireType::Reward) return FromMember<RewardMessage>(payload.Reward);
    if (kind == ChatWireType::JoinRequest) return FromMember<JoinRequestMessage>(payload.JoinRequest);
    if (kind == ChatWireType::JoinAccept) return FromMember<JoinAcceptMessage>(payload.JoinAccept);
    if (kind == ChatWireType::JoinReject) return FromMember<JoinRejectMessage>(payload.JoinReject);
    if (kind == ChatWireType::Kick) return FromMember<KickMessage>(payload.Kick);
    if (kind == ChatWireType::MemberLeft) return FromMember<MemberLeftMessage>(payload.MemberLeft);
    if (kind == ChatWireType::MemberRoleUpdated) return FromMember<MemberRoleUpdatedMessage>(payload.MemberRoleUpdated);
    return nullptr;
}
