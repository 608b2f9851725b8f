#pragma once

#include <memory>

#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

class KickData;

// A member put out of the team.
class KickMessage : public ChatActionMessage {
public:
    KickMessage() : ChatActionMessage(ChatMessageType::KICK) {}

    static std::shared_ptr<KickMessage> FromData(const KickData& data);
};
