/*
 * Turns plain arguments into request records where an operation takes one, calls the matching
 * TeamOps method and returns its task unchanged. Every operation goes through Started, which logs
 * an exception thrown while the request is being built or started and then rethrows it. A failure
 * that arrives later, inside the task, is not logged here and reaches whoever awaits it. Ids,
 * scores and limits are passed on unchecked. The health check alone turns a thrown error into a
 * result.
 */
#include "QuorvaneSocial/Team/TeamApi.h"

#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

namespace QuorvaneSocial::Team {

namespace {

using Network::TeamOps;
namespace Req = Model::Request;
namespace Coop = CoopEvent::Model;
namespace WarModel = War::Model;

using Describe = std::function<std::string(const std::string& message)>;

// Used for log text, where an absent id reads as empty: "Error getting team : ...". The requests
// receive the optional itself, so absent and empty stay distinct there.
std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The returned function owns its prefix and does not depend on the temporary string it came from.
// Callers build it before Started runs, so the prefix is assembled on success too.
Describe Prefixed(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& message) { return prefix + message; };
}

// Starts the request; a failure to start is logged as describe puts it and thrown on.
template <typename Start>
auto Started(Start&& start, const Describe& describe) -> decltype(start()) {
    // start runs to its end before this function returns, which is what lets callers capture their
    // arguments by reference in both start and describe. The try guards just this synchronous
    // part; a task that fails after being returned passes by unlogged.
    try {
        return start();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("TeamApi", describe(e.what()), false);
        // A bare throw passes on the same exception object, so a caller can still catch the
        // std::logic_error of NewRequest by its own type; throwing e would cut it down to
        // std::exception.
        throw;
    } catch (...) {
        // An exception not derived from std::exception offers no what(), hence the fixed text.
        QuorvaneLog::LogError("TeamApi", describe("unknown error"), false);
        throw;
    }
}

}  // namespace

TeamApi& TeamApi::Instance() {
    // Built on the first call, and the language guarantees a single construction even with
    // concurrent callers. That covers construction alone: TeamOps itself is for the main thread.
    static TeamApi instance;
    return instance;
}

TeamApi::Reply<Model::Response::TeamsListResponse> TeamApi::ListTeamsAsync(
    const std::optional<std::string>& searchTerm) {
    return Started(
        [&] {
            // No term means suggestions instead of a search. A single space is not empty and is
            // searched for as it stands. Both returns must have the same task type, since the
            // lambda's return type is deduced from them.
            if (!searchTerm || searchTerm->empty()) return _teamOps.SuggestTeamsAsync();
            return _teamOps.SearchTeamsAsync(searchTerm);
        },
        Prefixed("Error listing teams: "));
}

TeamApi::Reply<QuorvaneSocial::Model::Player> TeamApi::GetPlayerAsync() {
    return Started([&] { return _teamOps.GetPlayerAsync(); }, Prefixed("Error getting my team: "));
}

TeamApi::TeamReply TeamApi::GetTeamAsync(const std::optional<std::string>& teamId) {
    return Started([&] { return _teamOps.GetTeamAsync(teamId); },
                   Prefixed("Error getting team " + Text(teamId) + ": "));
}

// Capacity, level, type and badge are all plain ints, so a swapped pair compiles. The order also
// differs from UpdateTeamAsync, where description comes after teamType instead of before capacity.
TeamApi::TeamReply TeamApi::CreateTeamAsync(const std::optional<std::string>& name,
                                            const std::optional<std::string>& description, int capacity,
                                            int requiredLevel, int teamType, int badge) {
    return Started(
        [&] {
            // NewRequest throws std::logic_error without an SDK core. Calling it inside the
            // lambda, here and in the methods below, gets that failure logged; called ahead of
            // Started, it would escape without a line.
            auto request = TeamOps::NewRequest<Req::CreateTeamRequest>();
            request.Name = name;
            request.Capacity = capacity;
            request.RequiredLevel = requiredLevel;
            request.TeamType = teamType;
            request.Badge = badge;
            request.Description = description;
            return _teamOps.CreateTeamAsync(request);
        },
        Prefixed("Error creating team: "));
}

TeamApi::TeamReply TeamApi::JoinTeamAsync(const std::optional<std::string>& teamId) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<Req::JoinTeamRequest>();
            request.TeamId = teamId;
            return _teamOps.JoinTeamAsync(request);
        },
        Prefixed("Error joining team " + Text(teamId) + ": "));
}

TeamApi::TeamReply TeamApi::LeaveTeamAsync() {
    return Started([&] { return _teamOps.LeaveTeamAsync(TeamOps::NewRequest<Req::LeaveTeamRequest>()); },
                   Prefixed("Error leaving: "));
}

TeamApi::TeamReply TeamApi::UpdateTeamAsync(const std::optional<std::string>& name, int capacity, int requiredLevel,
                                            int teamType, const std::optional<std::string>& description, int badge) {
    return Started(
        [&] {
            // All six fields are filled on every call, so a caller changing one setting has to
            // supply the current values of the others. The ints have no way to say "unchanged".
            auto request = TeamOps::NewRequest<Req::UpdateTeamRequest>();
            request.Name = name;
            request.Capacity = capacity;
            request.RequiredLevel = requiredLevel;
            request.TeamType = teamType;
            request.Description = description;
            request.Badge = badge;
            return _teamOps.UpdateTeamAsync(request);
        },
        Prefixed("Error: "));
}

namespace {
// The requests that name one other player.
template <typename R>
R Targeting(const std::optional<std::string>& targetSocialId) {
    // R needs a TargetSocialId field, which is set even when the argument is absent. NewRequest
    // may throw, so this has to run inside the lambda given to Started, as it does in the callers
    // below.
    auto request = TeamOps::NewRequest<R>();
    request.TargetSocialId = targetSocialId;
    return request;
}
}  // namespace

TeamApi::TeamReply TeamApi::PromoteMemberAsync(const std::optional<std::string>& targetSocialId) {
    return Started([&] { return _teamOps.PromoteMemberAsync(Targeting<Req::PromoteMemberRequest>(targetSocialId)); },
                   Prefixed("Error: "));
}

TeamApi::TeamReply TeamApi::DemoteMemberAsync(const std::optional<std::string>& targetSocialId) {
    return Started([&] { return _teamOps.DemoteMemberAsync(Targeting<Req::DemoteMemberRequest>(targetSocialId)); },
                   Prefixed("Error demoting member: "));
}

TeamApi::TeamReply TeamApi::KickMemberAsync(const std::optional<std::string>& targetSocialId) {
    return Started([&] { return _teamOps.KickMemberAsync(Targeting<Req::KickMemberRequest>(targetSocialId)); },
                   Prefixed("Error kicking member: "));
}

TeamApi::Reply<Model::Response::JoinRequestsResponse> TeamApi::GetJoinRequestsAsync() {
    return Started([&] { return _teamOps.GetJoinRequestsAsync(TeamOps::NewRequest<Req::JoinRequestsRequest>()); },
                   Prefixed("Error getting join requests: "));
}

TeamApi::Reply<Model::Response::PlayerJoinRequestsResponse> TeamApi::GetPlayerJoinRequestsAsync() {
    return Started(
        [&] { return _teamOps.GetPlayerJoinRequestsAsync(TeamOps::NewRequest<Req::PlayerJoinRequestsRequest>()); },
        Prefixed("Error getting player join requests: "));
}

engine::Task<void> TeamApi::AcceptJoinRequestAsync(const std::optional<std::string>& targetSocialId) {
    return Started(
        [&] { return _teamOps.AcceptJoinRequestAsync(Targeting<Req::AcceptJoinRequest>(targetSocialId)); },
        Prefixed("Error accepting join request: "));
}

engine::Task<void> TeamApi::RejectJoinRequestAsync(const std::optional<std::string>& targetSocialId) {
    return Started(
        [&] { return _teamOps.RejectJoinRequestAsync(Targeting<Req::RejectJoinRequest>(targetSocialId)); },
        Prefixed("Error rejecting join request: "));
}

engine::Task<void> TeamApi::IncrementStat(int incrementValue, const std::optional<std::string>& statId) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<Req::IncrementStatRequest>();
            request.IncrementValue = incrementValue;
            request.StatId = statId;
            return _teamOps.IncrementStat(request);
        },
        Prefixed("Error incrementing objective: "));
}

namespace {
// Serves both team and player updates: nothing set here says whose stat it is, the TeamOps method
// called decides that. op is not checked; a value outside the enumeration fails the returned task
// with std::out_of_range, so Started does not log it.
Req::UpdateStatRequest StatUpdate(const std::optional<std::string>& statMetaId, Model::Enum::StatOp op,
                                  std::int64_t val) {
    auto request = TeamOps::NewRequest<Req::UpdateStatRequest>();
    request.StatMetaId = statMetaId;
    request.Op = op;
    request.Val = val;
    return request;
}

// limit goes out as given; zero and negative values are not clamped.
Req::TopStatRequest TopStat(const std::optional<std::string>& statMetaId, int limit) {
    auto request = TeamOps::NewRequest<Req::TopStatRequest>();
    request.StatMetaId = statMetaId;
    request.Limit = limit;
    return request;
}
}  // namespace

engine::Task<void> TeamApi::UpdateTeamStat(const std::optional<std::string>& statMetaId, Model::Enum::StatOp op,
                                           std::int64_t val) {
    return Started([&] { return _teamOps.UpdateTeamStat(StatUpdate(statMetaId, op, val)); },
                   Prefixed("Error updating team stat: "));
}

engine::Task<void> TeamApi::UpdatePlayerStat(const std::optional<std::string>& statMetaId, Model::Enum::StatOp op,
                                             std::int64_t val) {
    return Started([&] { return _teamOps.UpdatePlayerStat(StatUpdate(statMetaId, op, val)); },
                   Prefixed("Error updating player stat: "));
}

TeamApi::Reply<Model::Response::TeamTopStatResponse> TeamApi::GetTeamTopStatAsync(
    const std::optional<std::string>& statMetaId, int limit) {
    return Started([&] { return _teamOps.GetTeamTopStatAsync(TopStat(statMetaId, limit)); },
                   Prefixed("Error getting team top stat: "));
}

TeamApi::Reply<Model::Response::PlayerTopStatResponse> TeamApi::GetPlayerTopStatAsync(
    const std::optional<std::string>& statMetaId, int limit) {
    return Started([&] { return _teamOps.GetPlayerTopStatAsync(TopStat(statMetaId, limit)); },
                   Prefixed("Error getting player top stat: "));
}

engine::Task<bool> TeamApi::IsServerHealthyAsync() {
    // Started logs and rethrows, for instance when the endpoint table has no REST host, and the
    // outer catch replaces the exception with a finished task holding false. Callers can await the
    // answer without a try, but a missing host and an unhealthy server look the same to them
    // except in the log.
    try {
        return Started([&] { return _teamOps.IsServerHealthyAsync(); }, Prefixed("Error checking server health: "));
    } catch (...) {
        return engine::Task<bool>::FromResult(false);
    }
}

TeamApi::Reply<Coop::TeamCoopEventResponse> TeamApi::GetTeamCoopEventAsync(int coopEventId) {
    // The description is a lambda here, not Prefixed, so its text is formatted only if starting
    // fails. Event 7 with the message "no host" gives "Error getting coop event 7: no host".
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<Coop::TeamCoopEventRequest>();
            request.CoopEventId = coopEventId;
            return _teamOps.GetTeamCoopEventAsync(request);
        },
        [&](const std::string& message) { return fmt::format("Error getting coop event {0}: {1}", coopEventId, message); });
}

engine::Task<void> TeamApi::IncrementTeamCoopEventAsync(int coopEventId, int score) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<Coop::TeamCoopEventIncrementRequest>();
            request.CoopEventId = coopEventId;
            request.Score = score;
            return _teamOps.IncrementTeamCoopEventAsync(request);
        },
        [&](const std::string& message) {
            return fmt::format("Error incrementing Coop Event{0} by {1}: {2}", coopEventId, score, message);
        });
}

engine::Task<void> TeamApi::SetTeamCoopEventClaimedAsync(int coopEventId, int rewardId, int scheduleId) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<Coop::TeamCoopEventSetClaimedRequest>();
            request.CoopEventId = coopEventId;
            request.RewardId = rewardId;
            request.ScheduleId = scheduleId;
            return _teamOps.SetTeamCoopEventClaimedAsync(request);
        },
        [&](const std::string& message) {
            // The schedule id is sent but left out of this text, so failures for two schedules of
            // the same event and reward read alike.
            return fmt::format("Error setting Coop Event{0} reward {1} claimed: {2}", coopEventId, rewardId, message);
        });
}

TeamApi::Reply<Coop::TeamCoopEventResponse> TeamApi::CheckTeamCoopEventRewardsAsync() {
    return Started(
        [&] {
            // No event id is set: unlike the other cooperative-event calls, this one does not
            // single out an event, and its log text names none.
            return _teamOps.CheckTeamCoopEventRewardsAsync(
                TeamOps::NewRequest<Coop::TeamCoopEventCheckRewardsRequest>());
        },
        Prefixed("Error checking rewards Coop Event: "));
}

TeamApi::Reply<WarModel::TeamWarStateResponse> TeamApi::GetWarStateAsync(const std::optional<std::string>& teamWarId) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<WarModel::TeamWarRequest>();
            request.TeamWarId = teamWarId;
            return _teamOps.GetWarStateAsync(request);
        },
        Prefixed("Error getting war state " + Text(teamWarId) + ": "));
}

TeamApi::Reply<WarModel::TeamWarRankingResponse> TeamApi::GetWarRankingAsync(
    const std::optional<std::string>& teamWarId, const std::optional<std::string>& teamId) {
    return Started(
        [&] {
            // Both ids go into the request, absent ones included, while the log text names the war
            // alone.
            auto request = TeamOps::NewRequest<WarModel::TeamWarRankingRequest>();
            request.TeamWarId = teamWarId;
            request.TeamId = teamId;
            return _teamOps.GetWarRankingAsync(request);
        },
        Prefixed("Error getting war ranking " + Text(teamWarId) + ": "));
}

TeamApi::Reply<WarModel::TeamWarRankingResponse> TeamApi::GetWarPhaseRankingAsync(
    const std::optional<std::string>& teamWarId, int phase, const std::optional<std::string>& teamId) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<WarModel::TeamWarPhaseRankingRequest>();
            request.TeamWarId = teamWarId;
            // The phase is what this request adds to that of GetWarRankingAsync. It is not
            // range-checked here.
            request.Phase = phase;
            request.TeamId = teamId;
            return _teamOps.GetWarPhaseRankingAsync(request);
        },
        [&](const std::string& message) {
            return fmt::format("Error getting war phase ranking {0} phase {1}: {2}", Text(teamWarId), phase, message);
        });
}

// score is 64-bit, where the cooperative-event score is an int. score and phase convert to each
// other implicitly, so swapping them still compiles.
engine::Task<void> TeamApi::AddWarScoreAsync(const std::optional<std::string>& teamWarId, std::int64_t score,
                                             int phase) {
    return Started(
        [&] {
            auto request = TeamOps::NewRequest<WarModel::TeamWarAddScoreRequest>();
            request.TeamWarId = teamWarId;
            request.Score = score;
            request.Phase = phase;
            return _teamOps.AddWarScoreAsync(request);
        },
        [&](const std::string& message) {
            // War "w1", score 250 and phase 2 give "Error adding war score w1 +250 (phase 2): "
            // and the message. The plus is literal text, so a score of -5 reads "+-5".
            return fmt::format("Error adding war score {0} +{1} (phase {2}): {3}", Text(teamWarId), score, phase,
                               message);
        });
}

}  // namespace QuorvaneSocial::Team
