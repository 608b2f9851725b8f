/*
 * Copies the leaver and the team id one by one; a leave has no pair of acting and target players,
 * so SetAction does not apply.
 */
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/MemberLeftData.h"

std::shared_ptr<MemberLeftMessage> MemberLeftMessage::FromData(const MemberLeftData& data) {
    auto message = std::make_shared<MemberLeftMessage>();
    message->SocialId = data.SocialId;
    message->PlayerName = data.PlayerName;
    message->ProfilePicture = data.ProfilePicture;
    message->TeamId = data.TeamId;
    return message;
}
