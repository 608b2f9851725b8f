/*
 * Builds a role change message: SetAction copies the players but sees only the ChatActionData
 * part, so the team and roles are assigned separately.
 */
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"

#include "QuorvaneSocial/Chat/Model/Data/MemberRoleUpdatedData.h"

std::shared_ptr<MemberRoleUpdatedMessage> MemberRoleUpdatedMessage::FromData(const MemberRoleUpdatedData& data) {
    auto message = std::make_shared<MemberRoleUpdatedMessage>();
    message->SetAction(data);
    message->TeamId = data.TeamId;
    message->OldRole = data.OldRole;
    message->NewRole = data.NewRole;
    return message;
}
