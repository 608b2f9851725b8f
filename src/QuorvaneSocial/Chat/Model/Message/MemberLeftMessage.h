/*
 * Carries who left and which team. It derives from ChatMessage, not ChatActionMessage, so SocialId
 * here is the leaver, whereas on a kick it is whoever acted.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class MemberLeftData;

// A member who left the team.
class MemberLeftMessage : public ChatMessage {
public:
    MemberLeftMessage() : ChatMessage(ChatMessageType::MEMBER_LEFT) {}

    std::optional<std::string> SocialId;
    std::optional<std::string> PlayerName;
    std::optional<std::string> ProfilePicture;
    std::optional<std::string> TeamId;

    static std::shared_ptr<MemberLeftMessage> FromData(const MemberLeftData& data);
};
