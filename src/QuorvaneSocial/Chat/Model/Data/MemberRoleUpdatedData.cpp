/*
 * Reads a role change in two steps from the same JSON object: the inherited action fields first,
 * then the team and both roles.
 */
#include "QuorvaneSocial/Chat/Model/Data/MemberRoleUpdatedData.h"

#include "platform/JsonRead.h"

MemberRoleUpdatedData MemberRoleUpdatedData::FromJson(const nlohmann::json& json) {
    using platform::json_read::Read;
    MemberRoleUpdatedData record;
    record.ReadActionFields(json);
    Read(json, "team_id", record.TeamId);
    Read(json, "old_role", record.OldRole);
    Read(json, "new_role", record.NewRole);
    return record;
}
