/*
 * Sends the team, co-op event and team war requests to the social backend and hands each reply
 * back as a task. A public method picks its endpoint with Url and passes its request to
 * MakeRequestAsync, which builds the body, starts the post on the core and settles the task from
 * callbacks. Methods that return Task<void> go through MakeDroppedRequestAsync, which waits for
 * the reply but throws the record away. The health check stands apart: it does a plain GET and
 * answers with a bool.
 */
#include "QuorvaneSocial/Team/Network/TeamOps.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/MetaDataUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Model/PlayerRequest.h"
#include "QuorvaneSocial/Network/SocialUtils.h"
#include "QuorvaneSocial/Team/Model/Request/GetTeamRequest.h"
#include "QuorvaneSocial/Team/Model/Request/SearchTeamsRequest.h"
#include "QuorvaneSocial/Team/Model/Request/SuggestTeamsRequest.h"
#include "platform/WebRequest.h"

namespace QuorvaneSocial::Team::Network {

namespace {

using Core::TeamOperationException;
using Table = SocialEndpointTable;
namespace Req = Model::Request;
namespace Res = Model::Response;
namespace Coop = CoopEvent::Model;
namespace WarModel = War::Model;

// Awaits a reply only for its outcome: the record is discarded, but a failed reply rethrows at the
// co_await and so fails this task too. The reply is taken by value so that the coroutine owns it
// while it is suspended.
template <typename R>
engine::Task<void> Dropped(engine::Task<std::shared_ptr<R>> reply) {
    const std::shared_ptr<R> ignored = co_await std::move(reply);
    (void)ignored;
}

// Gives true only when the GET ends in Success. Any other result, and whatever is thrown inside
// the try, is logged and becomes false, so the caller sees no reason. The url is taken by value
// because the coroutine may outlive the caller's string.
engine::Task<bool> CheckHealth(std::string url, int timeout) {
    try {
        platform::HttpRequest get;
        get.method = "GET";
        get.url = std::move(url);
        // A local of the coroutine, so the request stays alive across the await below until its
        // result has arrived.
        platform::WebRequest request(std::move(get));
        request.SetTimeout(timeout);
        request.SendWebRequest();
        engine::Task<platform::HttpResult> completion = request.Completion();
        const platform::HttpResult result = co_await std::move(completion);
        if (result.result != platform::WebRequestResult::Success) {
            QuorvaneLog::LogError("TEAM", "Server health check failed: " + result.error.value_or(""), false);
            co_return false;
        }
        QuorvaneLog::Log("TEAM", "Server is healthy: " + result.body);
        co_return true;
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("TEAM", std::string("Health check exception: ") + e.what(), false);
    } catch (...) {
        QuorvaneLog::LogError("TEAM", "Health check exception: unknown error", false);
    }
    co_return false;
}

}  // namespace

// Throws std::logic_error while there is no core instance; requests are started on that core.
void TeamOps::RequireCore() {
    if (QuorvaneCore::Instance == nullptr) throw std::logic_error(generic_network::kCoreMissingError);
}

// Looks up one endpoint through a pointer to member, such as &Table::PlayerEp, and returns a copy
// of it. The host is checked on each call. The public methods here are no coroutines and call this
// while building their arguments, so a missing host throws out of the method itself and no task is
// returned.
std::string TeamOps::Url(std::string SocialEndpointTable::*entry) const {
    const SocialEndpointTable& table = Endpoints();
    if (!table.RestHostConfigured()) throw std::runtime_error(table.RestHostMissingError());
    return table.*entry;
}

// Posts data to url and returns a task for the reply read as R. This is no coroutine: the body is
// built before it returns, so data may be a local of the caller, as in GetTeamAsync. Once inside
// the try, failures arrive through the task and are not thrown at the caller.
template <typename R>
TeamOps::Reply<R> TeamOps::MakeRequestAsync(std::string url, const QuorvaneSocial::Model::SocialBaseData& data) const {
    using Data = std::shared_ptr<R>;
    engine::TaskCompletionSource<Data> completion;
    try {
        const int timeout = RemoteConfig::GetInstance().GetInt("team_base_timeout", 30);
        std::string body = PrepareBodyJson(data);
        // Each callback holds its own copy of completion, and all the copies settle the one task
        // returned below.
        auto onResponse = [completion](GenericResponse<Data> response) mutable {
            // Only these two codes count as success; a 204, for one, fails the task with the
            // response's error message. The data is passed on as it is, so a null record reaches
            // the caller as null.
            if (response.responseCode == 200 || response.responseCode == 201) {
                completion.TrySetResult(std::move(response.data));
            } else {
                completion.TrySetException(TeamOperationException(response.errorMessage.value_or("")));
            }
        };
        // Here only a message is known, so the exception carries no error code, status or body.
        auto onError = [completion](const std::string& message) mutable {
            completion.TrySetException(TeamOperationException(message));
        };
        // The fullest failure: the error body is parsed for its message and code, and the HTTP
        // status and raw text go along, so that a caller can tell one refusal from another.
        auto onFailedResponse = [completion](const platform::WebRequest& request) mutable {
            const Tournament::Model::TournamentErrorResponse error = SocialUtils::GetTournamentErrorResponse(request);
            completion.TrySetException(TeamOperationException(error.Message.value_or(""), error.ErrorCode,
                                                              request.responseCode(), request.text()));
        };
        // This only creates the routine; StartOnCore below is what sets it going.
        engine::Routine routine = GenericNetworkManager<Data>().PostWithResponseSocial(
            std::move(url), std::move(body), std::move(onResponse), std::move(onError), timeout, false,
            std::move(onFailedResponse));
        // Not started means not sent: the task fails with the reason itself.
        generic_network::StartOnCore(std::move(routine), [completion](const std::string& message) mutable {
            completion.TrySetException(std::runtime_error(message));
        });
    } catch (...) {
        // Catches what the config lookup, building the body or starting the routine throws, and
        // makes it the task's failure with its type kept.
        completion.TrySetException(std::current_exception());
    }
    return completion.Task();
}

// The request is made before Dropped is entered, so data need not outlive this call even though
// the returned task does.
template <typename R>
engine::Task<void> TeamOps::MakeDroppedRequestAsync(std::string url,
                                                    const QuorvaneSocial::Model::SocialBaseData& data) const {
    return Dropped(MakeRequestAsync<R>(std::move(url), data));
}

TeamOps::Reply<QuorvaneSocial::Model::Player> TeamOps::GetPlayerAsync() const {
    const auto request = NewRequest<QuorvaneSocial::Model::PlayerRequest>();
    return MakeRequestAsync<QuorvaneSocial::Model::Player>(Url(&Table::PlayerEp), request);
}

TeamOps::Reply<Res::TeamsListResponse> TeamOps::SuggestTeamsAsync() const {
    auto request = NewRequest<Req::SuggestTeamsRequest>();
    // The level is read at the time of the call, so each suggestion follows the player's current
    // progress.
    request.Level = MetaDataUtils::GetInstance().GetCurrentLevel();
    return MakeRequestAsync<Res::TeamsListResponse>(Url(&Table::GetTeamsEp), request);
}

// The term is passed on as given, an absent or empty one included; nothing is checked here.
TeamOps::Reply<Res::TeamsListResponse> TeamOps::SearchTeamsAsync(const std::optional<std::string>& searchTerm) const {
    auto request = NewRequest<Req::SearchTeamsRequest>();
    request.SearchTerm = searchTerm;
    return MakeRequestAsync<Res::TeamsListResponse>(Url(&Table::SearchTeamsEp), request);
}

TeamOps::TeamReply TeamOps::GetTeamAsync(const std::optional<std::string>& teamId) const {
    auto request = NewRequest<Req::GetTeamRequest>();
    request.TeamId = teamId;
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::GetTeamDetailEp), request);
}

// From here on the caller supplies the finished request, and it is posted without being changed or
// checked.
TeamOps::TeamReply TeamOps::CreateTeamAsync(const Req::CreateTeamRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::CreateTeamEp), request);
}

TeamOps::TeamReply TeamOps::JoinTeamAsync(const Req::JoinTeamRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::JoinTeamEp), request);
}

TeamOps::TeamReply TeamOps::LeaveTeamAsync(const Req::LeaveTeamRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::LeaveTeamEp), request);
}

TeamOps::TeamReply TeamOps::UpdateTeamAsync(const Req::UpdateTeamRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::UpdateTeamEp), request);
}

// Promoting, demoting and kicking send bodies of the same shape, with the target's social id, so
// the endpoint alone decides what happens to the member.
TeamOps::TeamReply TeamOps::PromoteMemberAsync(const Req::PromoteMemberRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::PromoteTeamMemberEp), request);
}

TeamOps::TeamReply TeamOps::DemoteMemberAsync(const Req::DemoteMemberRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::DemoteTeamMemberEp), request);
}

TeamOps::TeamReply TeamOps::KickMemberAsync(const Req::KickMemberRequest& request) const {
    return MakeRequestAsync<Res::TeamResponse>(Url(&Table::KickTeamMemberEp), request);
}

// The reply must be a JSON array. Null entries stay in the list as null pointers, so check each
// one before use.
TeamOps::Reply<Res::JoinRequestsResponse> TeamOps::GetJoinRequestsAsync(const Req::JoinRequestsRequest& request) const {
    return MakeRequestAsync<Res::JoinRequestsResponse>(Url(&Table::JoinRequestsEp), request);
}

TeamOps::Reply<Res::PlayerJoinRequestsResponse> TeamOps::GetPlayerJoinRequestsAsync(
    const Req::PlayerJoinRequestsRequest& request) const {
    return MakeRequestAsync<Res::PlayerJoinRequestsResponse>(Url(&Table::PlayerJoinRequestsEp), request);
}

// The task ends without a value once the reply is in; to see the changed team, ask for it with
// GetTeamAsync. A refusal still fails the task.
engine::Task<void> TeamOps::AcceptJoinRequestAsync(const Req::AcceptJoinRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::AcceptJoinEp), request);
}

engine::Task<void> TeamOps::RejectJoinRequestAsync(const Req::RejectJoinRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::RejectJoinEp), request);
}

engine::Task<void> TeamOps::IncrementStat(const Req::IncrementStatRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::IncrementStatEp), request);
}

// Takes the same request type as UpdatePlayerStat; only the endpoint says whether the stat belongs
// to the team or to the player.
engine::Task<void> TeamOps::UpdateTeamStat(const Req::UpdateStatRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::UpdateTeamStatEp), request);
}

engine::Task<void> TeamOps::UpdatePlayerStat(const Req::UpdateStatRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::UpdatePlayerStatEp), request);
}

// Shares TopStatRequest with GetPlayerTopStatAsync, but the entries differ: these carry a team,
// the others a player.
TeamOps::Reply<Res::TeamTopStatResponse> TeamOps::GetTeamTopStatAsync(const Req::TopStatRequest& request) const {
    return MakeRequestAsync<Res::TeamTopStatResponse>(Url(&Table::TeamTopStatEp), request);
}

TeamOps::Reply<Res::PlayerTopStatResponse> TeamOps::GetPlayerTopStatAsync(const Req::TopStatRequest& request) const {
    return MakeRequestAsync<Res::PlayerTopStatResponse>(Url(&Table::PlayerTopStatEp), request);
}

TeamOps::Reply<Coop::TeamCoopEventResponse> TeamOps::GetTeamCoopEventAsync(
    const Coop::TeamCoopEventRequest& request) const {
    return MakeRequestAsync<Coop::TeamCoopEventResponse>(Url(&Table::TeamCoopEventEp), request);
}

// Unlike GetTeamCoopEventAsync, this gives no event back; the reply is typed as a team and
// dropped.
engine::Task<void> TeamOps::IncrementTeamCoopEventAsync(const Coop::TeamCoopEventIncrementRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::TeamCoopEventIncrementEp), request);
}

engine::Task<void> TeamOps::SetTeamCoopEventClaimedAsync(const Coop::TeamCoopEventSetClaimedRequest& request) const {
    return MakeDroppedRequestAsync<Res::TeamResponse>(Url(&Table::TeamCoopEventSetClaimedEp), request);
}

TeamOps::Reply<Coop::TeamCoopEventResponse> TeamOps::CheckTeamCoopEventRewardsAsync(
    const Coop::TeamCoopEventCheckRewardsRequest& request) const {
    return MakeRequestAsync<Coop::TeamCoopEventResponse>(Url(&Table::TeamCoopEventCheckRewardsEp), request);
}

TeamOps::Reply<WarModel::TeamWarStateResponse> TeamOps::GetWarStateAsync(
    const WarModel::TeamWarRequest& request) const {
    return MakeRequestAsync<WarModel::TeamWarStateResponse>(Url(&Table::TeamWarStateEp), request);
}

TeamOps::Reply<WarModel::TeamWarRankingResponse> TeamOps::GetWarRankingAsync(
    const WarModel::TeamWarRankingRequest& request) const {
    return MakeRequestAsync<WarModel::TeamWarRankingResponse>(Url(&Table::TeamWarRankingEp), request);
}

// Gives the same response type as GetWarRankingAsync, so one reader can handle both rankings.
TeamOps::Reply<WarModel::TeamWarRankingResponse> TeamOps::GetWarPhaseRankingAsync(
    const WarModel::TeamWarPhaseRankingRequest& request) const {
    return MakeRequestAsync<WarModel::TeamWarRankingResponse>(Url(&Table::TeamWarPhaseRankingEp), request);
}

// The war state in the reply is dropped; call GetWarStateAsync for the state after the score was
// added.
engine::Task<void> TeamOps::AddWarScoreAsync(const WarModel::TeamWarAddScoreRequest& request) const {
    return MakeDroppedRequestAsync<WarModel::TeamWarStateResponse>(Url(&Table::TeamWarAddScoreEp), request);
}

// A missing host throws from Url before the check begins, so it does not come back as false. The
// check has its own timeout setting, with 5 passed as the default against 30 for the other
// requests.
engine::Task<bool> TeamOps::IsServerHealthyAsync() const {
    std::string url = Url(&Table::HealthCheckEp);
    const int timeout = RemoteConfig::GetInstance().GetInt("team_health_check_timeout", 5);
    return CheckHealth(std::move(url), timeout);
}

}  // namespace QuorvaneSocial::Team::Network
