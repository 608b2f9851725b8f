/*
 * Builds an accept message from its record; the SocialId copied by SetAction is what AutoAccepted
 * later tests.
 */
#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/JoinAcceptData.h"

std::shared_ptr<JoinAcceptMessage> JoinAcceptMessage::FromData(const JoinAcceptData& data) {
    auto message = std::make_shared<JoinAcceptMessage>();
    message->SetAction(data);
    return message;
}
