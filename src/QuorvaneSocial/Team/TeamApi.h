#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"
#include "QuorvaneSocial/Team/Network/TeamOps.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team {

// The team client's way into the request layer: each operation builds its request from
// plain arguments and returns the TeamOps task as it is, with no retry and no
// conversion. Main thread only.
//
// These are plain functions, not coroutines, so that a failure in starting a request
// (no SDK core to build the record for, no REST host to send it to) reaches the caller
// at the call: it is logged under "TeamApi" with the operation's text and thrown again
// unchanged. The health check alone answers a completed false instead. Everything
// later comes through the task (see TeamOps).
class TeamApi {
public:
    static TeamApi& Instance();

    TeamApi(const TeamApi&) = delete;
    TeamApi& operator=(const TeamApi&) = delete;

    template <typename R>
    using Reply = Network::TeamOps::Reply<R>;
    using TeamReply = Network::TeamOps::TeamReply;

    // Absent or "" asks for suggestions for the current level; anything else searches.
    Reply<Model::Response::TeamsListResponse> ListTeamsAsync(const std::optional<std::string>& searchTerm);
    Reply<QuorvaneSocial::Model::Player> GetPlayerAsync();
    TeamReply GetTeamAsync(const std::optional<std::string>& teamId);
    // teamType is a TeamType number.
    TeamReply CreateTeamAsync(const std::optional<std::string>& name, const std::optional<std::string>& description,
                              int capacity, int requiredLevel, int teamType, int badge);
    TeamReply JoinTeamAsync(const std::optional<std::string>& teamId);
    TeamReply LeaveTeamAsync();
    TeamReply UpdateTeamAsync(const std::optional<std::string>& name, int capacity, int requiredLevel, int teamType,
                              const std::optional<std::string>& description, int badge);
    TeamReply PromoteMemberAsync(const std::optional<std::string>& targetSocialId);
    TeamReply DemoteMemberAsync(const std::optional<std::string>& targetSocialId);
    TeamReply KickMemberAsync(const std::optional<std::string>& targetSocialId);
    Reply<Model::Response::JoinRequestsResponse> GetJoinRequestsAsync();
    Reply<Model::Response::PlayerJoinRequestsResponse> GetPlayerJoinRequestsAsync();
    engine::Task<void> AcceptJoinRequestAsync(const std::optional<std::string>& targetSocialId);
    engine::Task<void> RejectJoinRequestAsync(const std::optional<std::string>& targetSocialId);
    engine::Task<void> IncrementStat(int incrementValue, const std::optional<std::string>& statId);
    engine::Task<void> UpdateTeamStat(const std::optional<std::string>& statMetaId, Model::Enum::StatOp op,
                                      std::int64_t val);
    engine::Task<void> UpdatePlayerStat(const std::optional<std::string>& statMetaId, Model::Enum::StatOp op,
                                        std::int64_t val);
    Reply<Model::Response::TeamTopStatResponse> GetTeamTopStatAsync(const std::optional<std::string>& statMetaId,
                                                                    int limit);
    Reply<Model::Response::PlayerTopStatResponse> GetPlayerTopStatAsync(const std::optional<std::string>& statMetaId,
                                                                        int limit);
    engine::Task<bool> IsServerHealthyAsync();
    Reply<CoopEvent::Model::TeamCoopEventResponse> GetTeamCoopEventAsync(int coopEventId);
    engine::Task<void> IncrementTeamCoopEventAsync(int coopEventId, int score);
    engine::Task<void> SetTeamCoopEventClaimedAsync(int coopEventId, int rewardId, int scheduleId);
    Reply<CoopEvent::Model::TeamCoopEventResponse> CheckTeamCoopEventRewardsAsync();
    Reply<War::Model::TeamWarStateResponse> GetWarStateAsync(const std::optional<std::string>& teamWarId);
    Reply<War::Model::TeamWarRankingResponse> GetWarRankingAsync(const std::optional<std::string>& teamWarId,
                                                                 const std::optional<std::string>& teamId);
    Reply<War::Model::TeamWarRankingResponse> GetWarPhaseRankingAsync(const std::optional<std::string>& teamWarId,
                                                                      int phase,
                                                                      const std::optional<std::string>& teamId);
    engine::Task<void> AddWarScoreAsync(const std::optional<std::string>& teamWarId, std::int64_t score, int phase);

private:
    TeamApi() = default;

    Network::TeamOps _teamOps;
};

}  // namespace QuorvaneSocial::Team
