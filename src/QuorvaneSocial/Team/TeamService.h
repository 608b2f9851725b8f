#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"
#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventResponse.h"
#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"
#include "QuorvaneSocial/Team/Model/Enum/TeamType.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamsListResponse.h"
#include "QuorvaneSocial/Team/Team.h"
#include "QuorvaneSocial/Team/TeamMember.h"
#include "QuorvaneSocial/Team/War/Model/WarRanking.h"
#include "QuorvaneSocial/Team/War/Model/WarState.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team {

// The team client's middle layer: each operation is one TeamApi call, its reply
// converted, and its failures logged under "TeamService" and thrown as a
// TeamOperationException with the operation's text and the failure inside (codes 0, no
// body). Create, update and the three stat writes let the request layer's own
// TeamOperationException through unchanged, codes and body included, without a line;
// GetMyTeamIdAsync ("") and IsServerHealthyAsync (false) never fail. No state but the
// six events. Main thread only.
//
// Events: a join of an open team raises OnTeamJoined and a leave OnDispose, each before
// the task completes, so their handlers run before the caller resumes. There a throwing
// handler is logged and the rest still run: the server has joined or left whatever a
// handler does. The triggers, called by the team chat and the personal notification
// channel, raise as they are: a handler's failure reaches the trigger's caller. A
// trigger with an absent message raises nothing.
class TeamService {
public:
    TeamService() = delete;

    using TeamPtr = std::shared_ptr<Model::Response::TeamResponse>;

    // Handlers run in the order added; Add returns the token that Remove takes.
    static engine::StaticEvent<>& OnTeamJoined();
    static engine::StaticEvent<>& OnPlayerKicked();
    static engine::StaticEvent<>& OnDispose();
    static engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>>& OnMemberJoined();
    static engine::StaticEvent<std::shared_ptr<MemberLeftMessage>>& OnMemberLeft();
    static engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>>& OnMemberRoleUpdated();

    // As received: absent after a success without a body.
    static engine::Task<std::shared_ptr<QuorvaneSocial::Model::Player>> GetPlayerAsync();
    static engine::Task<std::string> GetMyTeamIdAsync();
    // An empty list when the reply carries none; an absent or "" term asks for
    // suggestions.
    static engine::Task<std::shared_ptr<Model::Response::TeamsListResponse>> GetTeamsAsync(
        std::optional<std::string> searchTerm = std::string());
    // Absent when the reply has no body.
    static engine::Task<TeamPtr> GetTeamAsync(std::optional<std::string> teamId);
    static engine::Task<TeamPtr> CreateTeamAsync(std::optional<std::string> name, int capacity, int requiredLevel,
                                                 Model::Enum::TeamType teamType, int badge,
                                                 std::optional<std::string> description);
    // A reply without a team is a failure.
    static engine::Task<TeamPtr> JoinTeamAsync(std::optional<std::string> teamId);
    static engine::Task<void> LeaveTeamAsync();
    static engine::Task<TeamPtr> UpdateTeamAsync(std::optional<std::string> name, int capacity, int requiredLevel,
                                                 int teamType, std::optional<std::string> description, int badge);
    static engine::Task<void> PromoteMemberAsync(std::optional<std::string> targetSocialId);
    static engine::Task<void> DemoteMemberAsync(std::optional<std::string> targetSocialId);
    static engine::Task<void> KickMemberAsync(std::optional<std::string> targetSocialId);
    // A reply without a list, or with an absent entry, is a failure.
    static engine::Task<std::vector<TeamMember>> GetJoinRequestsAsync();
    // The ids of the teams asked, in reply order.
    static engine::Task<std::vector<std::optional<std::string>>> GetPlayerJoinRequestsAsync();
    static engine::Task<void> AcceptJoinRequestAsync(std::optional<std::string> targetSocialId);
    static engine::Task<void> RejectJoinRequestAsync(std::optional<std::string> targetSocialId);
    static engine::Task<void> IncrementStatAsync(int incrementValue, std::optional<std::string> statId);
    static engine::Task<void> UpdateTeamStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                                  std::int64_t val);
    static engine::Task<void> UpdatePlayerStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                                    std::int64_t val);
    // An empty record when the reply carries none.
    static engine::Task<std::shared_ptr<Model::Response::TeamTopStatResponse>> GetTeamTopStatAsync(
        std::optional<std::string> statMetaId, int limit);
    static engine::Task<std::shared_ptr<Model::Response::PlayerTopStatResponse>> GetPlayerTopStatAsync(
        std::optional<std::string> statMetaId, int limit);
    static engine::Task<bool> IsServerHealthyAsync();
    // As received: absent after a success without a body.
    static engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> GetTeamCoopEventAsync(
        int coopEventId);
    static engine::Task<void> IncrementTeamCoopEventAsync(int coopEventId, int score);
    static engine::Task<void> SetTeamCoopEventClaimedAsync(int coopEventId, int rewardId, int scheduleId);
    static engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> CheckTeamCoopEventRewardsAsync();
    // The reply's state or ranking; absent when the reply is.
    static engine::Task<std::shared_ptr<War::Model::WarState>> GetWarStateAsync(std::optional<std::string> teamWarId);
    static engine::Task<std::shared_ptr<War::Model::WarRanking>> GetWarRankingAsync(
        std::optional<std::string> teamWarId, std::optional<std::string> teamId = std::nullopt);
    static engine::Task<std::shared_ptr<War::Model::WarRanking>> GetWarPhaseRankingAsync(
        std::optional<std::string> teamWarId, int phase, std::optional<std::string> teamId = std::nullopt);
    static engine::Task<void> AddWarScoreAsync(std::optional<std::string> teamWarId, std::int64_t score, int phase);

    // A new Team from a reply: every member entry, the team_stat record itself (shared);
    // not "server_id". An absent reply throws std::invalid_argument.
    static std::shared_ptr<Team> FromTeamResponse(const TeamPtr& response);
    // Refreshes the team's settings and members from a reply; id, count, country and
    // TeamStat keep theirs. An absent reply changes nothing.
    static void UpdateFromResponse(const TeamPtr& response, Team& team);

    static void TriggerTeamJoined();
    static void TriggerPlayerKicked();
    static void TriggerDispose();
    static void TriggerMemberJoined(const std::shared_ptr<JoinAcceptMessage>& message);
    static void TriggerMemberLeft(const std::shared_ptr<MemberLeftMessage>& message);
    static void TriggerMemberRoleUpdated(const std::shared_ptr<MemberRoleUpdatedMessage>& message);

    // Empties the six handler lists, with TeamManager's (whose mirrors they held), and
    // lets TeamManager subscribe again on its next use.
    static void ResetForTests();

private:
    friend class TeamManager;
    static void ClearHandlers();
};

}  // namespace QuorvaneSocial::Team
