#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Model/Message/ChatMessage.h"

class HelpRequestData;

// A member asking the team for helps.
class HelpMessage : public ChatMessage {
public:
    explicit HelpMessage(int requestedAmount) : ChatMessage(ChatMessageType::HELP), Max(requestedAmount) {}

    int Max = 0;
    int Received = 0;
    // Social ids of the members who helped.
    std::vector<std::string> Senders;
    bool IsHelpedByMe = false;

    // The local player answered; Received and Senders wait for the server's update.
    void Help() { IsHelpedByMe = true; }

    static std::shared_ptr<HelpMessage> FromData(const HelpRequestData& data);
};
