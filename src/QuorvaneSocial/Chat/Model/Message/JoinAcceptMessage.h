#pragma once

#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

// A player let into the team.
class JoinAcceptMessage : public ChatActionMessage {
public:
    JoinAcceptMessage() : ChatActionMessage(ChatMessageType::JOIN_ACCEPT) {}
};
