#pragma once

#include <memory>

#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

class JoinRejectData;

// A player's request to join turned down.
class JoinRejectMessage : public ChatActionMessage {
public:
    JoinRejectMessage() : ChatActionMessage(ChatMessageType::JOIN_REJECT) {}

    static std::shared_ptr<JoinRejectMessage> FromData(const JoinRejectData& data);
};
