/*
 * Extends the player fields of ChatActionData with the team and both roles, which are plain ints
 * and start at 0.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Chat/Model/Data/ChatActionData.h"

class MemberRoleUpdatedData : public ChatActionData {
public:
    std::optional<std::string> TeamId;
    // TeamMemberRole numbers.
    int OldRole = 0;
    int NewRole = 0;

    static MemberRoleUpdatedData FromJson(const nlohmann::json& json);
};
