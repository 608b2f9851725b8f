#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class RewardData;

// A reward granted to the team, claimed by at most MaxReceiver members.
class RewardMessage : public ChatMessage {
public:
    RewardMessage() : ChatMessage(ChatMessageType::REWARD) {}

    std::optional<std::string> RewardId;
    int MaxReceiver = 0;
    // Social ids of the members who claimed.
    std::vector<std::string> Receivers;
    bool IsClaimedByMe = false;

    // The local player claimed; Receivers waits for the server's update.
    void Claim() { IsClaimedByMe = true; }

    static std::shared_ptr<RewardMessage> FromData(const RewardData& data);
};
