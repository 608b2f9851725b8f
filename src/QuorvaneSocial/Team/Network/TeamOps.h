#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Model/SocialBaseData.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventCheckRewardsRequest.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventIncrementRequest.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventRequest.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventResponse.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventSetClaimedRequest.h"
#include "QuorvaneSocial/Team/Model/Request/AcceptJoinRequest.h"
#include "QuorvaneSocial/Team/Model/Request/CreateTeamRequest.h"
#include "QuorvaneSocial/Team/Model/Request/DemoteMemberRequest.h"
#include "QuorvaneSocial/Team/Model/Request/IncrementStatRequest.h"
#include "QuorvaneSocial/Team/Model/Request/JoinRequestsRequest.h"
#include "QuorvaneSocial/Team/Model/Request/JoinTeamRequest.h"
#include "QuorvaneSocial/Team/Model/Request/KickMemberRequest.h"
#include "QuorvaneSocial/Team/Model/Request/LeaveTeamRequest.h"
#include "QuorvaneSocial/Team/Model/Request/PlayerJoinRequestsRequest.h"
#include "QuorvaneSocial/Team/Model/Request/PromoteMemberRequest.h"
#include "QuorvaneSocial/Team/Model/Request/RejectJoinRequest.h"
#include "QuorvaneSocial/Team/Model/Request/TopStatRequest.h"
#include "QuorvaneSocial/Team/Model/Request/UpdateStatRequest.h"
#include "QuorvaneSocial/Team/Model/Request/UpdateTeamRequest.h"
#include "QuorvaneSocial/Team/Model/Response/JoinRequestsResponse.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerJoinRequestsResponse.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamsListResponse.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarAddScoreRequest.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarPhaseRankingRequest.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarRankingRequest.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarRankingResponse.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarRequest.h"
#include "QuorvaneSocial/Team/War/Model/TeamWarStateResponse.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team::Network {

// One team, war or cooperative-event operation as one signed POST, its outcome as a
// task; and the server health check, a plain GET. Stateless: every call reads the
// endpoint table in force and the remote "team_base_timeout" (seconds, default 30),
// and builds its own request. Main thread only; nothing here logs but the health check.
//
// When the call returns:
//  - a failure reading the endpoint (the table has no REST host) has been thrown;
//  - otherwise the task is running. It fails, unwrapped, with what went wrong before
//    the request went out: the body could not be written (std::out_of_range for a
//    StatOp outside the enumeration), or the SDK core cannot run the request
//    (std::runtime_error). Nothing is sent then.
// Once sent, a status of 200 or 201 completes it with the reply (null for an empty body
// or "null"; a 201's body is read too); any other failure is a
// Core::TeamOperationException: with the error text alone for a connection failure,
// an unreadable reply or an unexpected success status, and with the error body's
// message and code, the HTTP status and the body text for an HTTP error status.
// Operations whose reply is dropped still read it, so an unreadable one fails them too.
class TeamOps : public GenericResponseOps {
public:
    template <typename R>
    using Reply = engine::Task<std::shared_ptr<R>>;
    using TeamReply = Reply<Model::Response::TeamResponse>;

    TeamOps() = default;

    // A request record for the SDK core's current session. Without an SDK core there is
    // no session to build it for: std::logic_error (the request is never started).
    template <typename R>
    static R NewRequest() {
        RequireCore();
        return R();
    }

    // These four build their own record when called.
    Reply<QuorvaneSocial::Model::Player> GetPlayerAsync() const;
    // For the current level.
    Reply<Model::Response::TeamsListResponse> SuggestTeamsAsync() const;
    Reply<Model::Response::TeamsListResponse> SearchTeamsAsync(const std::optional<std::string>& searchTerm) const;
    TeamReply GetTeamAsync(const std::optional<std::string>& teamId) const;

    TeamReply CreateTeamAsync(const Model::Request::CreateTeamRequest& request) const;
    TeamReply JoinTeamAsync(const Model::Request::JoinTeamRequest& request) const;
    TeamReply LeaveTeamAsync(const Model::Request::LeaveTeamRequest& request) const;
    TeamReply UpdateTeamAsync(const Model::Request::UpdateTeamRequest& request) const;
    TeamReply PromoteMemberAsync(const Model::Request::PromoteMemberRequest& request) const;
    TeamReply DemoteMemberAsync(const Model::Request::DemoteMemberRequest& request) const;
    TeamReply KickMemberAsync(const Model::Request::KickMemberRequest& request) const;
    Reply<Model::Response::JoinRequestsResponse> GetJoinRequestsAsync(
        const Model::Request::JoinRequestsRequest& request) const;
    Reply<Model::Response::PlayerJoinRequestsResponse> GetPlayerJoinRequestsAsync(
        const Model::Request::PlayerJoinRequestsRequest& request) const;
    engine::Task<void> AcceptJoinRequestAsync(const Model::Request::AcceptJoinRequest& request) const;
    engine::Task<void> RejectJoinRequestAsync(const Model::Request::RejectJoinRequest& request) const;
    engine::Task<void> IncrementStat(const Model::Request::IncrementStatRequest& request) const;
    engine::Task<void> UpdateTeamStat(const Model::Request::UpdateStatRequest& request) const;
    engine::Task<void> UpdatePlayerStat(const Model::Request::UpdateStatRequest& request) const;
    Reply<Model::Response::TeamTopStatResponse> GetTeamTopStatAsync(const Model::Request::TopStatRequest& request) const;
    Reply<Model::Response::PlayerTopStatResponse> GetPlayerTopStatAsync(
        const Model::Request::TopStatRequest& request) const;

    Reply<CoopEvent::Model::TeamCoopEventResponse> GetTeamCoopEventAsync(
        const CoopEvent::Model::TeamCoopEventRequest& request) const;
    engine::Task<void> IncrementTeamCoopEventAsync(const CoopEvent::Model::TeamCoopEventIncrementRequest& request) const;
    engine::Task<void> SetTeamCoopEventClaimedAsync(
        const CoopEvent::Model::TeamCoopEventSetClaimedRequest& request) const;
    Reply<CoopEvent::Model::TeamCoopEventResponse> CheckTeamCoopEventRewardsAsync(
        const CoopEvent::Model::TeamCoopEventCheckRewardsRequest& request) const;

    Reply<War::Model::TeamWarStateResponse> GetWarStateAsync(const War::Model::TeamWarRequest& request) const;
    Reply<War::Model::TeamWarRankingResponse> GetWarRankingAsync(
        const War::Model::TeamWarRankingRequest& request) const;
    Reply<War::Model::TeamWarRankingResponse> GetWarPhaseRankingAsync(
        const War::Model::TeamWarPhaseRankingRequest& request) const;
    engine::Task<void> AddWarScoreAsync(const War::Model::TeamWarAddScoreRequest& request) const;

    // An unsigned GET of the REST host's root with the remote
    // "team_health_check_timeout" (seconds, default 5). Never fails: true with the line
    // "Server is healthy: " + body, false with "Server health check failed: " + error
    // (or "Health check exception: " + what) under "TEAM". Throws only what reading the
    // endpoint throws.
    engine::Task<bool> IsServerHealthyAsync() const;

private:
    static void RequireCore();
    // The entry of the table in force; throws when that table has no REST host.
    std::string Url(std::string SocialEndpointTable::*entry) const;

    template <typename R>
    Reply<R> MakeRequestAsync(std::string url, const QuorvaneSocial::Model::SocialBaseData& data) const;
    // The same, the reply read and let go.
    template <typename R>
    engine::Task<void> MakeDroppedRequestAsync(std::string url, const QuorvaneSocial::Model::SocialBaseData& data) const;
};

}  // namespace QuorvaneSocial::Team::Network
