/*
 * Creates a kick message and lets the inherited SetAction copy both players into it.
 */
#include "QuorvaneSocial/Chat/Model/Message/KickMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/KickData.h"

std::shared_ptr<KickMessage> KickMessage::FromData(const KickData& data) {
    auto message = std::make_shared<KickMessage>();
    message->SetAction(data);
    return message;
}
