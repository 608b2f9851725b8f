/*
 * Copies the acting and target players from a parsed record into the message; subclasses call it
 * from FromData right after construction, before adding fields of their own.
 */
#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

void ChatActionMessage::SetAction(const ChatActionData& data) {
    SocialId = data.SocialId;
    PlayerName = data.PlayerName;
    ProfilePicture = data.ProfilePicture;
    TargetSocialId = data.TargetSocialId;
    TargetPlayerName = data.TargetPlayerName;
    TargetProfilePicture = data.TargetProfilePicture;
}
