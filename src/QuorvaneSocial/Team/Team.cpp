/*
 * Answers membership and stat questions from the data a team currently holds, and turns its
 * actions into TeamService calls. Joining and updating wait for the reply and write it into this
 * same object through TeamService::UpdateFromResponse, so the queries see the new data once those
 * tasks complete. The other actions leave the object as it was; most hand the service's task to
 * one shared wrapper, which logs a TeamOperationException and then completes normally.
 */
#include "QuorvaneSocial/Team/Team.h"

#include <exception>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Social/Social.h"
#include "QuorvaneSocial/Team/TeamService.h"

namespace QuorvaneSocial::Team {

namespace {

using Model::Enum::TeamMemberRole;

// Names the accepted roles one by one, so REQUESTED, or a role added to the enumeration later,
// does not count until it is listed here.
bool IsProperMember(const TeamMember& member) {
    return member.role == TeamMemberRole::MEMBER || member.role == TeamMemberRole::COLEADER ||
           member.role == TeamMemberRole::LEADER;
}

void LogTeam(const std::string& text, const Core::TeamOperationException& e) {
    QuorvaneLog::LogError("Team", text + e.what(), false);
}

// The actions that only forward: the service's task is started at the call and owns
// nothing of the Team.
engine::Task<void> Forward(engine::Task<void> action, std::string failureText) {
    // Covers failures that surface while the task is awaited. The service call is evaluated before
    // this coroutine is entered, so what it throws on the spot goes straight to the action's
    // caller, unlogged.
    try {
        co_await std::move(action);
    } catch (const Core::TeamOperationException& e) {
        LogTeam(failureText, e);
    }
}

}  // namespace

std::vector<TeamMember> Team::GetTeamMembers() const {
    std::vector<TeamMember> proper;
    if (!members) return proper;
    for (const TeamMember& member : *members) {
        // Roles LEADER, REQUESTED, MEMBER give LEADER, MEMBER. The entries are copies, so changing
        // them leaves the team untouched.
        if (IsProperMember(member)) proper.push_back(member);
    }
    return proper;
}

const Model::Objective* Team::GetStat(const std::optional<std::string>& statMetaId) const {
    if (!TeamStat || !statMetaId || statMetaId->empty()) return nullptr;
    for (const Model::Objective& objective : TeamStat->CurrentObjectives) {
        // Points into the list itself, so the result dangles once CurrentObjectives is resized or
        // its TeamStat is released.
        if (objective.Id == statMetaId) return &objective;
    }
    return nullptr;
}

std::int64_t Team::GetStatValue(const std::optional<std::string>& statMetaId) const {
    const Model::Objective* objective = GetStat(statMetaId);
    // 0 stands both for an objective at zero and for one not found; GetStat tells them apart.
    return objective ? objective->Value : 0;
}

bool Team::IsMember() const {
    if (!members) return false;
    const std::optional<std::string> own = Social::Instance().GetPlayer().socialId;
    // Keeps an empty id from matching an entry whose id is empty too.
    if (!own || own->empty()) return false;
    for (const TeamMember& member : *members) {
        if (member.id == own && IsProperMember(member)) return true;
    }
    return false;
}

engine::Task<void> Team::JoinAsync() {
    // Taken before the wait, because the reply is applied afterwards, when the host may have
    // dropped its reference. A team not held by a shared_ptr makes this throw std::bad_weak_ptr.
    const std::shared_ptr<Team> self = shared_from_this();
    try {
        engine::Task<std::shared_ptr<Model::Response::TeamResponse>> joining = TeamService::JoinTeamAsync(self->id);
        const std::shared_ptr<Model::Response::TeamResponse> reply = co_await std::move(joining);
        TeamService::UpdateFromResponse(reply, *self);
    } catch (const Core::TeamOperationException& e) {
        LogTeam("Failed to join team: ", e);
    }
}

engine::Task<void> Team::LeaveAsync() { return Forward(TeamService::LeaveTeamAsync(), "Failed to leave team: "); }

engine::Task<void> Team::UpdateTeamInfoAsync(std::optional<std::string> name, int requiredLevel,
                                             Model::Enum::TeamType teamType, std::optional<std::string> description,
                                             int badgeId, int capacity) {
    const std::shared_ptr<Team> self = shared_from_this();
    // The service takes its arguments in another order: level 5, badge 3, capacity 50 go out as
    // capacity 50, level 5, then type, description and badge 3. The ints would compile in any
    // order.
    engine::Task<std::shared_ptr<Model::Response::TeamResponse>> updating = TeamService::UpdateTeamAsync(
        std::move(name), capacity, requiredLevel, static_cast<int>(teamType), std::move(description), badgeId);
    const std::shared_ptr<Model::Response::TeamResponse> reply = co_await std::move(updating);
    TeamService::UpdateFromResponse(reply, *self);
}

engine::Task<void> Team::KickMemberAsync(const TeamMember& member) {
    return Forward(TeamService::KickMemberAsync(member.id), "Failed to kick member: ");
}

engine::Task<std::vector<TeamMember>> Team::GetJoinRequestsAsync() {
    // Called outside the try, so what the call itself throws is not turned into an empty list.
    engine::Task<std::vector<TeamMember>> fetching = TeamService::GetJoinRequestsAsync();
    try {
        std::vector<TeamMember> requests = co_await std::move(fetching);
        co_return requests;
    } catch (const Core::TeamOperationException& e) {
        LogTeam("Failed to get join requests: ", e);
    }
    co_return std::vector<TeamMember>{};
}

engine::Task<void> Team::AcceptJoinRequestAsync(std::optional<std::string> requestingSocialId) {
    return Forward(TeamService::AcceptJoinRequestAsync(std::move(requestingSocialId)),
                   "Failed to accept join request: ");
}

engine::Task<void> Team::RejectJoinRequestAsync(std::optional<std::string> requestingSocialId) {
    return Forward(TeamService::RejectJoinRequestAsync(std::move(requestingSocialId)),
                   "Failed to reject join request: ");
}

engine::Task<void> Team::IncrementStatAsync(int incrementValue, std::optional<std::string> statId) {
    return Forward(TeamService::IncrementStatAsync(incrementValue, std::move(statId)),
                   "Error incrementing objective: ");
}

engine::Task<void> Team::UpdateStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                         std::int64_t val) {
    return Forward(TeamService::UpdateTeamStatAsync(std::move(statMetaId), op, val), "Error updating team stat: ");
}

}  // namespace QuorvaneSocial::Team
