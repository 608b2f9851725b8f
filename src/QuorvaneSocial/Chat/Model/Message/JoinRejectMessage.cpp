/*
 * Makes a rejection message whose acting and target players come from the record through
 * SetAction.
 */
#include "QuorvaneSocial/Chat/Model/Message/JoinRejectMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/JoinRejectData.h"

std::shared_ptr<JoinRejectMessage> JoinRejectMessage::FromData(const JoinRejectData& data) {
    auto message = std::make_shared<JoinRejectMessage>();
    message->SetAction(data);
    return message;
}
