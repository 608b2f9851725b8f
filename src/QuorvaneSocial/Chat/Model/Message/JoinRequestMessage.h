/*
 * Represents a join request, which involves one player and no target, so it derives from
 * ChatMessage directly. FromData creates it with Type already set, then fills the player fields.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class JoinRequestData;

// A player asking to join the team.
class JoinRequestMessage : public ChatMessage {
public:
    JoinRequestMessage() : ChatMessage(ChatMessageType::JOIN_REQUEST) {}

    std::optional<std::string> RequestingSocialId;
    std::optional<std::string> RequestingPlayerName;
    std::optional<std::string> RequestingProfilePicture;

    static std::shared_ptr<JoinRequestMessage> FromData(const JoinRequestData& data);
};
