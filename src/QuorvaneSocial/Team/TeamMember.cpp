/*
 * Builds team members from the server's records, answers questions about their stats and passes
 * role changes on to TeamService. Conversion copies the fields, so a member does not depend on its
 * record afterwards. Promote and demote share one coroutine that turns a team operation failure
 * into false.
 */
#include "QuorvaneSocial/Team/TeamMember.h"

#include <stdexcept>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Team/TeamService.h"

namespace QuorvaneSocial::Team {

TeamMember TeamMember::FromServerModel(const Model::TeamMemberResponse& serverModel) {
    TeamMember member;
    member.id = serverModel.SocialId;
    member.score = serverModel.Score;
    member.helps = serverModel.Helps;
    member.role = static_cast<Model::Enum::TeamMemberRole>(serverModel.Role);
    // Without player info, the name, badge, picture, status, level and online fields keep their
    // defaults, while id, score, helps, role and stats are still filled.
    if (const std::shared_ptr<Model::PlayerInfo>& info = serverModel.PlayerInfo) {
        member.name = info->PlayerName;
        member.badge = info->Badge;
        member.profilePicture = info->ProfilePicture;
        member.status = info->Status;
        member.level = info->Level;
        member.isOnline = info->IsOnline;
        member.lastSeen = info->LastSeen;
    }
    member.stats = serverModel.Stats;
    return member;
}

TeamMember TeamMember::FromServerModel(const std::shared_ptr<const Model::TeamMemberResponse>& serverModel) {
    if (!serverModel) throw std::invalid_argument("a team member entry of the reply is absent");
    return FromServerModel(*serverModel);
}

QuorvaneSocial::Model::Player TeamMember::GetProfile() const {
    QuorvaneSocial::Model::Player player;
    player.playerName = name;
    player.socialId = id;
    player.badge = badge;
    player.profilePicture = profilePicture;
    player.status = status;
    player.level = level;
    return player;
}

// The pointer leads into this member's own stats, so it must not be used after the member is gone
// or its list has changed.
const Model::MemberStat* TeamMember::GetStat(const std::optional<std::string>& statMetaId) const {
    if (!stats || !statMetaId || statMetaId->empty()) return nullptr;
    for (const Model::MemberStat& stat : *stats) {
        if (stat.StatMetaId == statMetaId) return &stat;
    }
    return nullptr;
}

// Zero also stands for a missing stat: with wins at 9, "wins" gives 9 and an unknown id gives 0.
// Use GetStat to tell the two apart.
std::int64_t TeamMember::GetStatValue(const std::optional<std::string>& statMetaId) const {
    const Model::MemberStat* stat = GetStat(statMetaId);
    return stat ? stat->Value : 0;
}

namespace {

// Nothing of the member is touched once the call is made.
engine::Task<bool> MemberAction(engine::Task<void> action, std::string failureText) {
    // Only TeamOperationException becomes false; other exceptions leave through the task.
    try {
        co_await std::move(action);
        co_return true;
    } catch (const Core::TeamOperationException& e) {
        QuorvaneLog::LogError("TeamMember", failureText + e.what(), false);
    }
    co_return false;
}

}  // namespace

// The role held here stays as it was even after true, so a caller showing it needs fresh data. The
// same goes for demoting.
engine::Task<bool> TeamMember::PromoteMemberAsync() const {
    return MemberAction(TeamService::PromoteMemberAsync(id), "Failed to promote member: ");
}

engine::Task<bool> TeamMember::DemoteMemberAsync() const {
    return MemberAction(TeamService::DemoteMemberAsync(id), "Failed to demote member: ");
}

}  // namespace QuorvaneSocial::Team
