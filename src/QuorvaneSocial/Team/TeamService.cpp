/*
 * Runs team operations as guarded TeamApi calls: a start lambda issues the request, a convert or
 * then lambda handles the outcome, and a failure in either goes to Fail, which throws the
 * exception the caller sees. The two operations that answer with a default value instead,
 * GetMyTeamIdAsync and IsServerHealthyAsync, are coroutines with a try block of their own. The
 * events live in function-local statics, raised guarded after a join or leave and unguarded by the
 * triggers. FromTeamResponse and UpdateFromResponse are synchronous conversions outside the guard,
 * so what they throw reaches their caller unwrapped.
 */
#include "QuorvaneSocial/Team/TeamService.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/GuardedTask.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Team/TeamApi.h"
#include "QuorvaneSocial/Team/TeamManager.h"

namespace QuorvaneSocial::Team {

namespace {

using Core::ExceptionCause;
using Core::TeamOperationException;
using Model::Response::TeamResponse;
using TeamPtr = TeamService::TeamPtr;

constexpr const char* kTag = "TeamService";

// How an operation fails: its log line is logPrefix + the failure's message, its
// exception text is exceptionText; with passes a TeamOperationException goes through
// as it is.
struct Failing {
    std::string logPrefix;
    std::string exceptionText;
    // Off by default, so an operation that names only the two texts has even a
    // TeamOperationException logged and wrapped in a new one.
    bool passes = false;
};

// Leaves by an exception on every path, which is why the guard lambdas that end in it need no
// return value. The original failure travels inside the new exception.
[[noreturn]] void Fail(const Failing& failing, const std::exception_ptr& failure) {
    if (failing.passes) {
        try {
            // An exception_ptr can't be asked for its type, so the failure is thrown again here
            // and sorted by the catch clauses. A TeamOperationException leaves from here before
            // the log line; the empty catch-all lets other types fall through to the logging and
            // wrapping below.
            std::rethrow_exception(failure);
        } catch (const TeamOperationException&) {
            throw;
        } catch (...) {
        }
    }
    QuorvaneLog::LogError(kTag, failing.logPrefix + ExceptionCause::MessageOf(failure), false);
    throw TeamOperationException(failing.exceptionText, failure);
}

// start builds the TeamApi task (a failure there is caught too); convert turns the
// reply into the result, inside the same guard.
template <typename Result, typename Start, typename Convert>
engine::Task<Result> Call(Failing failing, Start start, Convert convert) {
    // The texts move into the lambda because the failure may arrive after this function has
    // returned. The lambda names Result as its return type since its body returns nothing:
    // deduction would give void, which doesn't fit a handler that stands in for a result.
    return Core::GuardedTask<Result>(std::move(start), std::move(convert),
                                     [failing = std::move(failing)](const std::exception_ptr& failure) -> Result {
                                         Fail(failing, failure);
                                     });
}

// The same for an operation without a result (a reply, if any, dropped); then is run
// inside the guard after the call succeeded.
template <typename Start, typename Then>
engine::Task<void> CallVoid(Failing failing, Start start, Then then) {
    return Core::GuardedVoidTask(std::move(start), std::move(then),
                                 [failing = std::move(failing)](const std::exception_ptr& failure) {
                                     Fail(failing, failure);
                                 });
}

// For operations with nothing to do after success: the empty lambda selects the three-argument
// overload, so both forms share one failure path.
template <typename Start>
engine::Task<void> CallVoid(Failing failing, Start start) {
    return CallVoid(std::move(failing), std::move(start), [] {});
}

TeamApi& Api() { return TeamApi::Instance(); }

// Lets a caller dereference the result without a null test. R must be default constructible, and
// that default object is what stands for an absent reply.
template <typename R>
std::shared_ptr<R> OrEmpty(std::shared_ptr<R> reply) {
    return reply ? std::move(reply) : std::make_shared<R>();
}

// The server has joined or left by now: a handler that throws is logged, and the
// others and the caller go on.
void RaiseAfterTheServer(const engine::StaticEvent<>& event, const char* name) {
    // Each failure is handled in this lambda and not thrown on, so it can't reach the guard of the
    // operation, which would report a completed join or leave as failed.
    event.RaiseGuarded([name](const std::exception_ptr& failure) {
        QuorvaneLog::LogError(kTag, std::string("Error in ") + name + " handler: " + ExceptionCause::MessageOf(failure),
                              false);
    });
}

// Passes on the shared pointer itself, so the handlers all see one message object, not copies of
// it.
template <typename Message>
void RaiseWith(const engine::StaticEvent<std::shared_ptr<Message>>& event, const std::shared_ptr<Message>& message) {
    if (!message || event.Empty()) return;
    event.Raise(message);
}

// Takes 64 bits so that int ids widen without loss; the text has no padding or grouping, and a
// negative id keeps its sign.
std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

engine::StaticEvent<>& TeamService::OnTeamJoined() {
    // Built on the first call and kept for the rest of the run, so subscribers and raisers meet at
    // the same object whichever comes first, with no dependence on static initialisation order
    // across files. The other five events work the same way.
    static engine::StaticEvent<> event;
    return event;
}
// KickMemberAsync doesn't raise this event; within this class only TriggerPlayerKicked does.
engine::StaticEvent<>& TeamService::OnPlayerKicked() {
    static engine::StaticEvent<> event;
    return event;
}
// Raised from two places with different rules: LeaveTeamAsync goes through RaiseAfterTheServer,
// where a handler's failure is logged, while TriggerDispose lets it out to its caller.
engine::StaticEvent<>& TeamService::OnDispose() {
    static engine::StaticEvent<> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>>& TeamService::OnMemberJoined() {
    static engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<MemberLeftMessage>>& TeamService::OnMemberLeft() {
    static engine::StaticEvent<std::shared_ptr<MemberLeftMessage>> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>>& TeamService::OnMemberRoleUpdated() {
    static engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>> event;
    return event;
}

// The conversion is the identity, so an absent player reaches the caller as a null pointer and
// isn't treated as an error.
engine::Task<std::shared_ptr<QuorvaneSocial::Model::Player>> TeamService::GetPlayerAsync() {
    return Call<std::shared_ptr<QuorvaneSocial::Model::Player>>(
        {"Error getting my team: ", "Failed to retrieve team information"}, [] { return Api().GetPlayerAsync(); },
        [](std::shared_ptr<QuorvaneSocial::Model::Player> player) { return player; });
}

// Doesn't use Call, whose failure path ends in a throw. The empty string covers both a player
// without a team and a failed request; only the failed request leaves a log line.
engine::Task<std::string> TeamService::GetMyTeamIdAsync() {
    std::exception_ptr failure;
    try {
        auto request = Api().GetPlayerAsync();
        const std::shared_ptr<QuorvaneSocial::Model::Player> player = co_await std::move(request);
        // The order matters: each test protects the dereference in the next one, and the last
        // protects the one in the return below.
        if (!player || !player->team || !player->team->TeamId) co_return std::string();
        co_return *player->team->TeamId;
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError(kTag, "Error getting my team ID: " + ExceptionCause::MessageOf(failure), false);
    co_return std::string();
}

// The term is copied into the start lambda, so the request doesn't depend on this parameter
// staying alive.
engine::Task<std::shared_ptr<Model::Response::TeamsListResponse>> TeamService::GetTeamsAsync(
    std::optional<std::string> searchTerm) {
    return Call<std::shared_ptr<Model::Response::TeamsListResponse>>(
        {"Error getting teams: ", "Failed to retrieve teams list"},
        [searchTerm] { return Api().ListTeamsAsync(searchTerm); },
        [](std::shared_ptr<Model::Response::TeamsListResponse> list) { return OrEmpty(std::move(list)); });
}

engine::Task<TeamPtr> TeamService::GetTeamAsync(std::optional<std::string> teamId) {
    // Only for the messages: an absent id shows as empty text there, while TeamApi still receives
    // the absent optional. With the id "t42" the log line starts "Error getting team t42: " and
    // the exception reads "Failed to retrieve team t42".
    const std::string shown = teamId.value_or("");
    return Call<TeamPtr>({"Error getting team " + shown + ": ", "Failed to retrieve team " + shown},
                         [teamId] { return Api().GetTeamAsync(teamId); }, [](TeamPtr team) { return team; });
}

engine::Task<TeamPtr> TeamService::CreateTeamAsync(std::optional<std::string> name, int capacity, int requiredLevel,
                                                   Model::Enum::TeamType teamType, int badge,
                                                   std::optional<std::string> description) {
    // The third value sets passes, so a caller can tell apart the request layer's own errors by
    // their codes. Any other failure still becomes "Failed to create team".
    return Call<TeamPtr>(
        {"Error creating team: ", "Failed to create team", true},
        [=] { return Api().CreateTeamAsync(name, description, capacity, requiredLevel, static_cast<int>(teamType), badge); },
        [](TeamPtr team) { return team; });
}

engine::Task<TeamPtr> TeamService::JoinTeamAsync(std::optional<std::string> teamId) {
    const std::string shown = teamId.value_or("");
    return Call<TeamPtr>({"Error joining team " + shown + ": ", "Failed to join team " + shown},
                         [teamId] { return Api().JoinTeamAsync(teamId); },
                         [](TeamPtr team) {
                             // Thrown inside the guard, so the caller gets the usual "Failed to
                             // join team" exception with this one as its cause. It must come
                             // before the type test, which dereferences the team.
                             if (!team) throw std::invalid_argument("the join reply carries no team");
                             // The reply holds the type as a plain int, hence the cast. For a team
                             // of another type the task still succeeds and returns the team, but
                             // no event is raised.
                             if (team->TeamType == static_cast<int>(Model::Enum::TeamType::OPEN)) {
                                 RaiseAfterTheServer(OnTeamJoined(), "OnTeamJoined");
                             }
                             return team;
                         });
}

engine::Task<void> TeamService::LeaveTeamAsync() {
    // The event is raised in the then step, so a leave that fails raises nothing and its handlers
    // never see a team that wasn't left.
    return CallVoid({"Error leaving team: ", "Failed to leave team"}, [] { return Api().LeaveTeamAsync(); },
                    [] { RaiseAfterTheServer(OnDispose(), "OnDispose"); });
}

// Here the type is already an int and goes on unchecked, where CreateTeamAsync takes the enum. The
// argument order matches TeamApi's, with the description before the badge.
engine::Task<TeamPtr> TeamService::UpdateTeamAsync(std::optional<std::string> name, int capacity, int requiredLevel,
                                                   int teamType, std::optional<std::string> description, int badge) {
    return Call<TeamPtr>(
        {"Error updating team: ", "Failed to update team", true},
        [=] { return Api().UpdateTeamAsync(name, capacity, requiredLevel, teamType, description, badge); },
        [](TeamPtr team) { return team; });
}

// Only sends the request: no event is raised and no Team object is changed here. The same holds
// for DemoteMemberAsync and KickMemberAsync, so a caller that shows the members has to refresh
// them itself.
engine::Task<void> TeamService::PromoteMemberAsync(std::optional<std::string> targetSocialId) {
    return CallVoid({"Error promoting member: ", "Failed to promote team member"},
                    [targetSocialId] { return Api().PromoteMemberAsync(targetSocialId); });
}

engine::Task<void> TeamService::DemoteMemberAsync(std::optional<std::string> targetSocialId) {
    return CallVoid({"Error demoting member: ", "Failed to demote team member"},
                    [targetSocialId] { return Api().DemoteMemberAsync(targetSocialId); });
}

engine::Task<void> TeamService::KickMemberAsync(std::optional<std::string> targetSocialId) {
    return CallVoid({"Error kicking member: ", "Failed to kick team member"},
                    [targetSocialId] { return Api().KickMemberAsync(targetSocialId); });
}

engine::Task<std::vector<TeamMember>> TeamService::GetJoinRequestsAsync() {
    return Call<std::vector<TeamMember>>(
        {"Error getting join requests: ", "Failed to get team join requests"},
        [] { return Api().GetJoinRequestsAsync(); },
        [](std::shared_ptr<Model::Response::JoinRequestsResponse> list) {
            // A null list is an error, but an empty one is not: it gives an empty vector.
            if (!list) throw std::invalid_argument("the join requests reply carries no list");
            std::vector<TeamMember> requests;
            requests.reserve(list->size());
            // Keeps the reply's order. If one conversion throws, the vector built so far is
            // dropped and the whole call fails, so a caller never gets part of the list.
            for (const auto& entry : *list) requests.push_back(TeamMember::FromServerModel(entry));
            return requests;
        });
}

engine::Task<std::vector<std::optional<std::string>>> TeamService::GetPlayerJoinRequestsAsync() {
    return Call<std::vector<std::optional<std::string>>>(
        {"Error getting player join requests: ", "Failed to get team join requests"},
        [] { return Api().GetPlayerJoinRequestsAsync(); },
        [](std::shared_ptr<Model::Response::PlayerJoinRequestsResponse> list) {
            if (!list) throw std::invalid_argument("the player's join requests reply carries no list");
            std::vector<std::optional<std::string>> teamIds;
            teamIds.reserve(list->size());
            for (const auto& entry : *list) {
                // An absent entry fails the call, but an entry with an absent TeamId is kept as an
                // empty optional. Two entries with the ids "a" and none give a vector of size 2,
                // so callers must test each id before using it.
                if (!entry) throw std::invalid_argument("a join request entry of the reply is absent");
                teamIds.push_back(entry->TeamId);
            }
            return teamIds;
        });
}

engine::Task<void> TeamService::AcceptJoinRequestAsync(std::optional<std::string> targetSocialId) {
    return CallVoid({"Error accepting join request: ", "Failed to accept join request"},
                    [targetSocialId] { return Api().AcceptJoinRequestAsync(targetSocialId); });
}

engine::Task<void> TeamService::RejectJoinRequestAsync(std::optional<std::string> targetSocialId) {
    return CallVoid({"Error rejecting join request: ", "Failed to reject join request"},
                    [targetSocialId] { return Api().RejectJoinRequestAsync(targetSocialId); });
}

// The value is passed on as given, zero and negative numbers included; no range is checked at this
// level.
engine::Task<void> TeamService::IncrementStatAsync(int incrementValue, std::optional<std::string> statId) {
    return CallVoid({"Error incrementing objective: ", "Failed to increment objective", true},
                    [=] { return Api().IncrementStat(incrementValue, statId); });
}

engine::Task<void> TeamService::UpdateTeamStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                                    std::int64_t val) {
    return CallVoid({"Error updating team stat: ", "Failed to update team stat", true},
                    [=] { return Api().UpdateTeamStat(statMetaId, op, val); });
}

engine::Task<void> TeamService::UpdatePlayerStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                                      std::int64_t val) {
    return CallVoid({"Error updating player stat: ", "Failed to update player stat", true},
                    [=] { return Api().UpdatePlayerStat(statMetaId, op, val); });
}

engine::Task<std::shared_ptr<Model::Response::TeamTopStatResponse>> TeamService::GetTeamTopStatAsync(
    std::optional<std::string> statMetaId, int limit) {
    // The stat id appears in the log line but not in the exception text, and an absent id logs as
    // empty text. The limit goes to TeamApi unchecked.
    return Call<std::shared_ptr<Model::Response::TeamTopStatResponse>>(
        {"Error getting team top stat for " + statMetaId.value_or("") + ": ", "Failed to retrieve team top stat"},
        [=] { return Api().GetTeamTopStatAsync(statMetaId, limit); },
        [](std::shared_ptr<Model::Response::TeamTopStatResponse> top) { return OrEmpty(std::move(top)); });
}

engine::Task<std::shared_ptr<Model::Response::PlayerTopStatResponse>> TeamService::GetPlayerTopStatAsync(
    std::optional<std::string> statMetaId, int limit) {
    return Call<std::shared_ptr<Model::Response::PlayerTopStatResponse>>(
        {"Error getting player top stat for " + statMetaId.value_or("") + ": ", "Failed to retrieve player top stat"},
        [=] { return Api().GetPlayerTopStatAsync(statMetaId, limit); },
        [](std::shared_ptr<Model::Response::PlayerTopStatResponse> top) { return OrEmpty(std::move(top)); });
}

// A false can mean that the server answered so or that the request failed; only the second is
// logged. Callers need no try block for a failed request.
engine::Task<bool> TeamService::IsServerHealthyAsync() {
    std::exception_ptr failure;
    try {
        auto request = Api().IsServerHealthyAsync();
        const bool healthy = co_await std::move(request);
        co_return healthy;
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError(kTag, "Error checking server health: " + ExceptionCause::MessageOf(failure), false);
    co_return false;
}

engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> TeamService::GetTeamCoopEventAsync(
    int coopEventId) {
    return Call<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>>(
        {"Error getting Coop Event" + Decimal(coopEventId) + ": ", "Failed to get team coop_event"},
        [coopEventId] { return Api().GetTeamCoopEventAsync(coopEventId); },
        [](std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse> event) { return event; });
}

engine::Task<void> TeamService::IncrementTeamCoopEventAsync(int coopEventId, int score) {
    return CallVoid({"Error incrementing Coop Event" + Decimal(coopEventId) + ": ", "Failed to increment team coop_event"},
                    [=] { return Api().IncrementTeamCoopEventAsync(coopEventId, score); });
}

// The log line names the event and the reward but not the schedule, which only goes into the
// request.
engine::Task<void> TeamService::SetTeamCoopEventClaimedAsync(int coopEventId, int rewardId, int scheduleId) {
    return CallVoid({"Error claiming Coop Event" + Decimal(coopEventId) + " reward " + Decimal(rewardId) + ": ",
                     "Failed to claim team Coop Eventreward"},
                    [=] { return Api().SetTeamCoopEventClaimedAsync(coopEventId, rewardId, scheduleId); });
}

engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> TeamService::CheckTeamCoopEventRewardsAsync() {
    return Call<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>>(
        {"Error checking rewards Coop Event: ", "Failed to check team coop_event rewards"},
        [] { return Api().CheckTeamCoopEventRewardsAsync(); },
        [](std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse> event) { return event; });
}

engine::Task<std::shared_ptr<War::Model::WarState>> TeamService::GetWarStateAsync(std::optional<std::string> teamWarId) {
    return Call<std::shared_ptr<War::Model::WarState>>(
        {"Error getting team war state: ", "Failed to get team war state"},
        [teamWarId] { return Api().GetWarStateAsync(teamWarId); },
        [](std::shared_ptr<War::Model::TeamWarStateResponse> reply) {
            // A null result has two sources that the caller can't tell apart: no reply at all, or
            // a reply whose State is null. The returned pointer shares ownership, so the state
            // outlives the reply.
            return reply ? reply->State : std::shared_ptr<War::Model::WarState>();
        });
}

engine::Task<std::shared_ptr<War::Model::WarRanking>> TeamService::GetWarRankingAsync(
    std::optional<std::string> teamWarId, std::optional<std::string> teamId) {
    return Call<std::shared_ptr<War::Model::WarRanking>>(
        {"Error getting team war ranking: ", "Failed to get team war ranking"},
        [=] { return Api().GetWarRankingAsync(teamWarId, teamId); },
        [](std::shared_ptr<War::Model::TeamWarRankingResponse> reply) {
            return reply ? reply->Ranking : std::shared_ptr<War::Model::WarRanking>();
        });
}

// The reply has the same type as for the whole war, so the conversion matches GetWarRankingAsync;
// only the request differs, by the phase.
engine::Task<std::shared_ptr<War::Model::WarRanking>> TeamService::GetWarPhaseRankingAsync(
    std::optional<std::string> teamWarId, int phase, std::optional<std::string> teamId) {
    return Call<std::shared_ptr<War::Model::WarRanking>>(
        {"Error getting team war phase ranking: ", "Failed to get team war phase ranking"},
        [=] { return Api().GetWarPhaseRankingAsync(teamWarId, phase, teamId); },
        [](std::shared_ptr<War::Model::TeamWarRankingResponse> reply) {
            return reply ? reply->Ranking : std::shared_ptr<War::Model::WarRanking>();
        });
}

engine::Task<void> TeamService::AddWarScoreAsync(std::optional<std::string> teamWarId, std::int64_t score, int phase) {
    // The score is 64 bits wide and comes before the int phase. Swapped arguments would still
    // compile through implicit conversion, so keep this order.
    return CallVoid({"Error adding team war score: ", "Failed to add team war score"},
                    [=] { return Api().AddWarScoreAsync(teamWarId, score, phase); });
}

std::shared_ptr<Team> TeamService::FromTeamResponse(const TeamPtr& response) {
    if (!response) throw std::invalid_argument("the reply carries no team");
    auto team = std::make_shared<Team>();
    team->id = response->TeamId;
    team->name = response->Name;
    team->capacity = response->Capacity;
    team->size = response->Size;
    team->description = response->Description;
    team->requiredLevel = response->RequiredLevel;
    // The cast doesn't check that the number matches a named TeamType, so code that switches on
    // the type should allow for other values.
    team->type = static_cast<Model::Enum::TeamType>(response->TeamType);
    team->badgeId = response->Badge;
    // The list is an optional: creating it first makes a team without members hold an empty list,
    // distinct from an absent one.
    team->members.emplace();
    team->members->reserve(response->TeamMembers.size());
    for (const Model::TeamMemberResponse& member : response->TeamMembers) {
        team->members->push_back(TeamMember::FromServerModel(member));
    }
    // The count of members online, not the number of members, which is in size.
    team->count = response->OnlineCount;
    team->country = response->Country;
    team->TeamStat = response->TeamStat;
    return team;
}

// Changes the caller's Team in place, so everyone holding it sees the new values. The ids aren't
// compared: the caller must pass a reply that belongs to this team.
void TeamService::UpdateFromResponse(const TeamPtr& response, Team& team) {
    if (!response) return;
    team.name = response->Name;
    team.description = response->Description;
    team.capacity = response->Capacity;
    team.size = response->Size;
    team.requiredLevel = response->RequiredLevel;
    team.type = static_cast<Model::Enum::TeamType>(response->TeamType);
    team.badgeId = response->Badge;
    // Either branch leaves an existing, empty list, so old members don't mix with the new ones.
    // Clearing ends the life of the old entries: references or iterators into the list must not be
    // kept across this call.
    if (team.members) {
        team.members->clear();
    } else {
        team.members.emplace();
    }
    for (const Model::TeamMemberResponse& member : response->TeamMembers) {
        team.members->push_back(TeamMember::FromServerModel(member));
    }
}

// Uses the plain Raise, unlike the join operation, so the caller of the trigger has to deal with a
// handler that throws.
void TeamService::TriggerTeamJoined() {
    if (!OnTeamJoined().Empty()) OnTeamJoined().Raise();
}
void TeamService::TriggerPlayerKicked() {
    if (!OnPlayerKicked().Empty()) OnPlayerKicked().Raise();
}
void TeamService::TriggerDispose() {
    if (!OnDispose().Empty()) OnDispose().Raise();
}
void TeamService::TriggerMemberJoined(const std::shared_ptr<JoinAcceptMessage>& message) {
    RaiseWith(OnMemberJoined(), message);
}
void TeamService::TriggerMemberLeft(const std::shared_ptr<MemberLeftMessage>& message) {
    RaiseWith(OnMemberLeft(), message);
}
void TeamService::TriggerMemberRoleUpdated(const std::shared_ptr<MemberRoleUpdatedMessage>& message) {
    RaiseWith(OnMemberRoleUpdated(), message);
}

// Must name every event of the class: handlers of an event added later would survive a reset
// unless it is listed here too.
void TeamService::ClearHandlers() {
    OnTeamJoined().Clear();
    OnPlayerKicked().Clear();
    OnDispose().Clear();
    OnMemberJoined().Clear();
    OnMemberLeft().Clear();
    OnMemberRoleUpdated().Clear();
}

// Leaves the work to TeamManager, which as a friend has access to the private ClearHandlers.
void TeamService::ResetForTests() { TeamManager::ResetForTests(); }

}  // namespace QuorvaneSocial::Team
