/*
 * Puts logging and failure handling between the host's screens and TeamService. The operations and
 * event accessors first run EnsureInitialized, which links the service's events to the ones kept
 * here. An operation then goes through one of three wrappers: Read turns a failure into a fallback
 * value, while Write and Create log it and throw it on. The shared state is process-wide: five
 * event lists and the flag that guards their linking. ResetForTests puts both back to their
 * starting point, and the order of its steps matters.
 */
#include "QuorvaneSocial/Team/TeamManager.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/GuardedTask.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Team/TeamService.h"

namespace QuorvaneSocial::Team {

namespace {

using Core::ExceptionCause;
using Core::TeamOperationException;

constexpr const char* kTag = "TeamManager";

// Replaced only by ResetForTests, between tests.
std::unique_ptr<std::once_flag>& InitFlag() {
    // A std::once_flag can be neither re-armed nor assigned, so it is held through a pointer and a
    // reset swaps in a new object.
    static std::unique_ptr<std::once_flag> flag = std::make_unique<std::once_flag>();
    return flag;
}

// The five functions from here on own the event lists. A function-local static is built on first
// use and lives on to program exit, so the references handed out stay valid. EnsureInitialized and
// ResetForTests must use these and not the public accessors: those call EnsureInitialized, which
// would enter call_once again on a flag still being run, or link the mirrors in the middle of a
// reset.
engine::StaticEvent<>& TeamJoined() {
    static engine::StaticEvent<> event;
    return event;
}
engine::StaticEvent<>& PlayerKicked() {
    static engine::StaticEvent<> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>>& MemberJoined() {
    static engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<MemberLeftMessage>>& MemberLeft() {
    static engine::StaticEvent<std::shared_ptr<MemberLeftMessage>> event;
    return event;
}
engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>>& MemberRoleUpdated() {
    static engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>> event;
    return event;
}

// Forwards what one event raises to another. The handler keeps a reference to the target, so the
// target must outlive the source's handler list; the statics above do. Each call adds one more
// handler: linking the same pair twice would raise the target twice for one source event.
template <typename... Args>
void Mirror(engine::StaticEvent<Args...>& from, engine::StaticEvent<Args...>& to) {
    from.Add([&to](Args... args) {
        if (!to.Empty()) to.Raise(args...);
    });
}

void Log(const std::string& text) { QuorvaneLog::LogError(kTag, text, false); }

// A read: the service's task, converted, or the fallback after the log line.
template <typename Result, typename Start, typename Convert, typename Fallback>
engine::Task<Result> Read(std::string logPrefix, Start start, Convert convert, Fallback fallback) {
    // The request comes as a callable, so the service is not called while Read's own arguments are
    // evaluated; GuardedTask receives the call itself. The prefix and the fallback are moved into
    // the failure handler, which owns them for as long as the task needs it.
    return Core::GuardedTask<Result>(
        std::move(start), std::move(convert),
        [logPrefix = std::move(logPrefix), fallback = std::move(fallback)](const std::exception_ptr& failure) -> Result {
            Log(logPrefix + ExceptionCause::MessageOf(failure));
            return fallback();
        });
}

// The conversion for reads whose service result already has the type to return. It changes
// nothing, so a null pointer from the service goes through as null and is not replaced by the
// fallback.
template <typename Reply>
Reply AsReceived(Reply reply) {
    return reply;
}

// A write: the line, then the service's failure as it is.
engine::Task<void> Write(std::string logPrefix, engine::Task<void> request) {
    // The task already exists here, and the lambda must be mutable to move it out. It can be
    // handed over only once; a second call would yield a moved-from task.
    return Core::GuardedVoidTask(
        [request = std::move(request)]() mutable { return std::move(request); }, [] {},
        [logPrefix = std::move(logPrefix)](const std::exception_ptr& failure) {
            Log(logPrefix + ExceptionCause::MessageOf(failure));
            // Rethrowing the stored pointer keeps the exception's own type, so callers can still
            // catch TeamOperationException.
            std::rethrow_exception(failure);
        });
}

// An absent list counts as an empty one. Entries keep the order of the reply, and none is skipped:
// if the conversion of one throws, the whole list is abandoned, not shortened.
TeamManager::TeamList ToTeams(const std::shared_ptr<Model::Response::TeamsListResponse>& list) {
    TeamManager::TeamList teams;
    if (!list) return teams;
    teams.reserve(list->size());
    for (const auto& entry : *list) teams.push_back(TeamService::FromTeamResponse(entry));
    return teams;
}

// Serves both SuggestedTeams and Search, so a failed search is logged with the same "suggested
// teams" text.
engine::Task<TeamManager::TeamList> Teams(std::optional<std::string> term) {
    return Read<TeamManager::TeamList>(
        "Error getting suggested teams: ", [term] { return TeamService::GetTeamsAsync(term); }, ToTeams,
        [] { return TeamManager::TeamList{}; });
}

std::shared_ptr<War::Model::WarRanking> NoRanking() { return nullptr; }

}  // namespace

// call_once makes concurrent first callers wait until all five mirrors are in place, so no
// accessor returns an event that is not yet linked. Later calls pass straight through.
void TeamManager::EnsureInitialized() {
    std::call_once(*InitFlag(), [] {
        Mirror(TeamService::OnTeamJoined(), TeamJoined());
        Mirror(TeamService::OnPlayerKicked(), PlayerKicked());
        Mirror(TeamService::OnMemberJoined(), MemberJoined());
        Mirror(TeamService::OnMemberLeft(), MemberLeft());
        Mirror(TeamService::OnMemberRoleUpdated(), MemberRoleUpdated());
    });
}

engine::StaticEvent<>& TeamManager::OnTeamJoined() {
    EnsureInitialized();
    return TeamJoined();
}
engine::StaticEvent<>& TeamManager::OnPlayerKicked() {
    EnsureInitialized();
    return PlayerKicked();
}
engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>>& TeamManager::OnMemberJoined() {
    EnsureInitialized();
    return MemberJoined();
}
engine::StaticEvent<std::shared_ptr<MemberLeftMessage>>& TeamManager::OnMemberLeft() {
    EnsureInitialized();
    return MemberLeft();
}
engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>>& TeamManager::OnMemberRoleUpdated() {
    EnsureInitialized();
    return MemberRoleUpdated();
}

engine::Task<TeamManager::TeamList> TeamManager::SuggestedTeams() {
    EnsureInitialized();
    return Teams(std::string());
}

engine::Task<TeamManager::TeamList> TeamManager::Search(std::optional<std::string> term) {
    EnsureInitialized();
    return Teams(std::move(term));
}

namespace {

// A coroutine of its own, because it logs the HTTP status, error code and body that the common
// wrappers leave out. The conversion sits inside the try, so a reply that cannot be converted is
// logged too, by the second handler.
engine::Task<std::shared_ptr<Team>> Create(engine::Task<TeamService::TeamPtr> request) {
    std::exception_ptr failure;
    try {
        const TeamService::TeamPtr reply = co_await std::move(request);
        std::shared_ptr<Team> team = TeamService::FromTeamResponse(reply);
        co_return team;
    } catch (const TeamOperationException& e) {
        failure = std::current_exception();
        // With status 409 and code 7 the line starts "Error creating team: http=409 code=7",
        // followed by the message and the body.
        Log(fmt::format("Error creating team: http={0} code={1} msg=\"{2}\" body=\"{3}\"", e.HttpStatus(),
                        e.ErrorCode(), e.what(), e.Body().value_or("")));
    } catch (...) {
        failure = std::current_exception();
        Log("Error creating team: " + ExceptionCause::MessageOf(failure));
    }
    // Reached only from the two handlers, since success has already returned, so the pointer is
    // set here.
    std::rethrow_exception(failure);
}

}  // namespace

engine::Task<std::shared_ptr<Team>> TeamManager::CreateTeam(std::optional<std::string> name, int badge,
                                                            std::optional<std::string> description,
                                                            Model::Enum::TeamType type, int requiredLevel,
                                                            int capacity) {
    EnsureInitialized();
    // The service takes these arguments in another order than this method does. Capacity, level
    // and badge are all int, so swapping them would still compile.
    return Create(TeamService::CreateTeamAsync(std::move(name), capacity, requiredLevel, type, badge,
                                               std::move(description)));
}

engine::Task<std::shared_ptr<Team>> TeamManager::GetTeam(std::optional<std::string> teamId) {
    EnsureInitialized();
    // The id is captured by value because this function is no coroutine: its parameter is gone
    // once it returns, whenever the request is started. The fallback is a new Team, so a null test
    // does not reveal a failure.
    return Read<std::shared_ptr<Team>>(
        "Error getting team: ", [teamId] { return TeamService::GetTeamAsync(teamId); },
        [](TeamService::TeamPtr reply) { return TeamService::FromTeamResponse(reply); },
        [] { return std::make_shared<Team>(); });
}

engine::Task<std::string> TeamManager::GetMyTeamId() {
    EnsureInitialized();
    return Read<std::string>(
        "Error getting my team ID: ", [] { return TeamService::GetMyTeamIdAsync(); }, AsReceived<std::string>,
        [] { return std::string(); });
}

engine::Task<std::vector<std::optional<std::string>>> TeamManager::GetMyJoinRequests() {
    EnsureInitialized();
    using Ids = std::vector<std::optional<std::string>>;
    return Read<Ids>(
        "Error getting my join requests : ", [] { return TeamService::GetPlayerJoinRequestsAsync(); },
        AsReceived<Ids>, [] { return Ids{}; });
}

engine::Task<bool> TeamManager::IsUserOnline() {
    EnsureInitialized();
    // The answer is the server's health, and a check that fails counts as offline.
    return Read<bool>(
        "Error checking online status: ", [] { return TeamService::IsServerHealthyAsync(); }, AsReceived<bool>,
        [] { return false; });
}

engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> TeamManager::GetTeamCoopEvent(
    int coopEventId) {
    EnsureInitialized();
    using Event = std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>;
    return Read<Event>(
        fmt::format("Error getting Coop Event {0}: ", coopEventId),
        [coopEventId] { return TeamService::GetTeamCoopEventAsync(coopEventId); }, AsReceived<Event>,
        [] { return std::make_shared<CoopEvent::Model::TeamCoopEventResponse>(); });
}

engine::Task<void> TeamManager::IncrementTeamCoopEvent(int coopEventId, int score) {
    EnsureInitialized();
    // The prefix is built before the outcome is known: event 7 and score 25 give "Error
    // incrementing Coop Event 7 by 25: ", with the failure's message after it.
    return Write(fmt::format("Error incrementing Coop Event {0} by {1}: ", coopEventId, score),
                 TeamService::IncrementTeamCoopEventAsync(coopEventId, score));
}

engine::Task<void> TeamManager::SetTeamCoopEventClaimed(int coopEventId, int rewardId, int scheduleId) {
    EnsureInitialized();
    return Write(fmt::format("Error setting Coop Event {0} reward {1} claimed: ", coopEventId, rewardId),
                 TeamService::SetTeamCoopEventClaimedAsync(coopEventId, rewardId, scheduleId));
}

engine::Task<std::shared_ptr<Model::Response::TeamTopStatResponse>> TeamManager::GetTeamTopStat(
    std::optional<std::string> statMetaId, int limit) {
    EnsureInitialized();
    using Top = std::shared_ptr<Model::Response::TeamTopStatResponse>;
    // The capture copies both the id and the limit. An absent id is sent as absent; only the log
    // text replaces it with an empty string.
    return Read<Top>(
        "Error getting team top stat for " + statMetaId.value_or("") + ": ",
        [=] { return TeamService::GetTeamTopStatAsync(statMetaId, limit); }, AsReceived<Top>,
        [] { return std::make_shared<Model::Response::TeamTopStatResponse>(); });
}

engine::Task<std::shared_ptr<Model::Response::PlayerTopStatResponse>> TeamManager::GetPlayerTopStat(
    std::optional<std::string> statMetaId, int limit) {
    EnsureInitialized();
    using Top = std::shared_ptr<Model::Response::PlayerTopStatResponse>;
    return Read<Top>(
        "Error getting player top stat for " + statMetaId.value_or("") + ": ",
        [=] { return TeamService::GetPlayerTopStatAsync(statMetaId, limit); }, AsReceived<Top>,
        [] { return std::make_shared<Model::Response::PlayerTopStatResponse>(); });
}

engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> TeamManager::CheckTeamCoopEventRewards() {
    EnsureInitialized();
    using Event = std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>;
    return Read<Event>(
        "Error checking rewards Coop Event: ", [] { return TeamService::CheckTeamCoopEventRewardsAsync(); },
        AsReceived<Event>, [] { return std::make_shared<CoopEvent::Model::TeamCoopEventResponse>(); });
}

engine::Task<std::shared_ptr<War::Model::WarState>> TeamManager::GetWarState(std::optional<std::string> teamWarId) {
    EnsureInitialized();
    using State = std::shared_ptr<War::Model::WarState>;
    // The fallback is a null pointer, unlike the default record of the coop and top stat reads, so
    // callers must test the result before using it.
    return Read<State>(
        "Error getting team war state: ", [teamWarId] { return TeamService::GetWarStateAsync(teamWarId); },
        AsReceived<State>, [] { return State(); });
}

engine::Task<std::shared_ptr<War::Model::WarRanking>> TeamManager::GetWarRanking(std::optional<std::string> teamWarId,
                                                                                 std::optional<std::string> teamId) {
    EnsureInitialized();
    using Ranking = std::shared_ptr<War::Model::WarRanking>;
    return Read<Ranking>(
        "Error getting team war ranking: ", [=] { return TeamService::GetWarRankingAsync(teamWarId, teamId); },
        AsReceived<Ranking>, NoRanking);
}

engine::Task<std::shared_ptr<War::Model::WarRanking>> TeamManager::GetWarPhaseRanking(
    std::optional<std::string> teamWarId, int phase, std::optional<std::string> teamId) {
    EnsureInitialized();
    using Ranking = std::shared_ptr<War::Model::WarRanking>;
    return Read<Ranking>(
        "Error getting team war phase ranking: ",
        [=] { return TeamService::GetWarPhaseRankingAsync(teamWarId, phase, teamId); }, AsReceived<Ranking>,
        NoRanking);
}

engine::Task<void> TeamManager::AddWarScore(std::optional<std::string> teamWarId, std::int64_t score, int phase) {
    EnsureInitialized();
    return Write("Error adding team war score: ", TeamService::AddWarScoreAsync(std::move(teamWarId), score, phase));
}

// Service handlers must go before the flag is renewed: a mirror left there would be joined by a
// second one at the next use, and each event would arrive twice. Without the new flag the mirrors
// would never return. No other thread may be inside EnsureInitialized, as the old flag is
// destroyed.
void TeamManager::ResetForTests() {
    TeamJoined().Clear();
    PlayerKicked().Clear();
    MemberJoined().Clear();
    MemberLeft().Clear();
    MemberRoleUpdated().Clear();
    TeamService::ClearHandlers();
    InitFlag() = std::make_unique<std::once_flag>();
}

}  // namespace QuorvaneSocial::Team
