#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Chat/Model/Message/ChatActionMessage.h"

class MemberRoleUpdatedData;

// A member's role changed; the Target members name whose. The roles are TeamMemberRole
// numbers.
class MemberRoleUpdatedMessage : public ChatActionMessage {
public:
    MemberRoleUpdatedMessage() : ChatActionMessage(ChatMessageType::MEMBER_ROLE_UPDATED) {}

    std::optional<std::string> TeamId;
    int OldRole = 0;
    int NewRole = 0;

    static std::shared_ptr<MemberRoleUpdatedMessage> FromData(const MemberRoleUpdatedData& data);
};
