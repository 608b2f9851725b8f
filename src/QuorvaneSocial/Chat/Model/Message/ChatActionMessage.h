#pragma once

#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class ChatActionData;

// The kinds in which one member acts on a player: the unprefixed members name who
// acted (absent or empty when nobody did, as for an automatic accept), the Target ones
// the player acted on.
class ChatActionMessage : public ChatMessage {
public:
    std::optional<std::string> SocialId;
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    std::optional<std::string> TargetSocialId;
    std::optional<std::string> TargetPlayerName;
    std::optional<std::string> TargetProfilePicture;

protected:
    explicit ChatActionMessage(ChatMessageType type) : ChatMessage(type) {}

    void SetAction(const ChatActionData& data);
};
