#pragma once

#include <memory>

#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

class JoinAcceptData;

// A player let into the team.
class JoinAcceptMessage : public ChatActionMessage {
public:
    JoinAcceptMessage() : ChatActionMessage(ChatMessageType::JOIN_ACCEPT) {}

    // Nobody accepted: the team let the player in by itself.
    bool AutoAccepted() const { return !SocialId || SocialId->empty(); }

    static std::shared_ptr<JoinAcceptMessage> FromData(const JoinAcceptData& data);
};
