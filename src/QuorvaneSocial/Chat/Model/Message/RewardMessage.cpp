/*
 * Turns a parsed reward into a message.
 */
#include "QuorvaneSocial/Chat/Model/Message/RewardMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/RewardData.h"

std::shared_ptr<RewardMessage> RewardMessage::FromData(const RewardData& data) {
    auto message = std::make_shared<RewardMessage>();
    message->RewardId = data.RewardId;
    message->MaxReceiver = data.MaxReceiver;
    // An absent claimer list becomes an empty one, so readers of Receivers need no presence check.
    if (data.Receivers) message->Receivers = *data.Receivers;
    return message;
}
