/*
 * Copies the asking player into the Requesting members; JoinRequestData is no ChatActionData, so
 * the fields are assigned here instead of through SetAction.
 */
#include "QuorvaneSocial/Chat/Model/Message/JoinRequestMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/JoinRequestData.h"

std::shared_ptr<JoinRequestMessage> JoinRequestMessage::FromData(const JoinRequestData& data) {
    auto message = std::make_shared<JoinRequestMessage>();
    message->RequestingSocialId = data.SocialId;
    message->RequestingPlayerName = data.PlayerName;
    message->RequestingProfilePicture = data.ProfilePicture;
    return message;
}
