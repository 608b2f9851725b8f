/*
 * Turns a parsed help request into a message; the requested count becomes Max through the
 * constructor.
 */
#include "QuorvaneSocial/Chat/Model/Message/HelpMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/HelpRequestData.h"

std::shared_ptr<HelpMessage> HelpMessage::FromData(const HelpRequestData& data) {
    auto message = std::make_shared<HelpMessage>(data.Requested);
    message->Received = data.Received;
    // With no senders the message keeps its empty list.
    if (data.Senders) message->Senders = *data.Senders;
    return message;
}
