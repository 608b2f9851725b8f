#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessageType.h"
#include "QuorvaneSocial/Team/TeamMember.h"

class MessagePayload;

// One chat message as a host screen gets it; each kind is a subclass whose constructor
// sets Type. Messages travel as std::shared_ptr, so the base is only ever made through
// a subclass.
class ChatMessage {
public:
    virtual ~ChatMessage() = default;

    std::optional<std::string> ID;
    std::optional<std::string> Channel;
    // The chat fills only its id, name and profile picture.
    std::shared_ptr<QuorvaneSocial::Team::TeamMember> Sender;
    ChatMessageType Type = ChatMessageType::TEXT;
    // As the wire message gives them.
    std::int64_t CreatedAt = 0;
    std::int64_t UpdatedAt = 0;

    // The message of the kind that payloadType names (any case), with that kind's own
    // members filled from its data; null when the kind is absent or unknown or the payload
    // lacks that kind's member. What every message shares (id, channel, sender, times)
    // and whether the local player has helped or claimed are the caller's to fill.
    static std::shared_ptr<ChatMessage> FromPayload(const std::optional<std::string>& payloadType,
                                                    const MessagePayload& payload);

protected:
    explicit ChatMessage(ChatMessageType type) : Type(type) {}
    ChatMessage(const ChatMessage&) = default;
    ChatMessage& operator=(const ChatMessage&) = default;
};
