#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Chat/Model/Message/JoinAcceptMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberLeftMessage.h"
#include "QuorvaneSocial/Chat/Model/Message/MemberRoleUpdatedMessage.h"
#include "QuorvaneSocial/Team/CoopEvent/Model/TeamCoopEventResponse.h"
#include "QuorvaneSocial/Team/Model/Enum/TeamType.h"
#include "QuorvaneSocial/Team/Model/Response/PlayerTopStatResponse.h"
#include "QuorvaneSocial/Team/Model/Response/TeamTopStatResponse.h"
#include "QuorvaneSocial/Team/Team.h"
#include "QuorvaneSocial/Team/War/Model/WarRanking.h"
#include "QuorvaneSocial/Team/War/Model/WarState.h"
#include "engine/StaticEvent.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team {

// The team feature's entry point for host screens. Reads never fail: a failure is
// logged under "TeamManager" and the caller gets an empty value (a new Team as its
// constructor leaves it from GetTeam). CreateTeam and the coop and war writes log and
// throw what the service threw; a created team the reply does not carry arrives as the
// conversion's std::invalid_argument.
//
// The five events mirror the service's (not OnDispose). The first use of anything here,
// an event's accessor included, subscribes the mirrors once, so a handler added before
// any operation hears what the service raises from then on; what it raised before is
// not mirrored. Main thread only, but the accessors are safe from any thread.
class TeamManager {
public:
    TeamManager() = delete;

    static engine::StaticEvent<>& OnTeamJoined();
    static engine::StaticEvent<>& OnPlayerKicked();
    static engine::StaticEvent<std::shared_ptr<JoinAcceptMessage>>& OnMemberJoined();
    static engine::StaticEvent<std::shared_ptr<MemberLeftMessage>>& OnMemberLeft();
    static engine::StaticEvent<std::shared_ptr<MemberRoleUpdatedMessage>>& OnMemberRoleUpdated();

    using TeamList = std::vector<std::shared_ptr<Team>>;

    static engine::Task<TeamList> SuggestedTeams();
    // An absent or "" term gives the suggestions.
    static engine::Task<TeamList> Search(std::optional<std::string> term);
    static engine::Task<std::shared_ptr<Team>> CreateTeam(std::optional<std::string> name, int badge,
                                                          std::optional<std::string> description,
                                                          Model::Enum::TeamType type, int requiredLevel,
                                                          int capacity = 0);
    static engine::Task<std::shared_ptr<Team>> GetTeam(std::optional<std::string> teamId);
    static engine::Task<std::string> GetMyTeamId();
    static engine::Task<std::vector<std::optional<std::string>>> GetMyJoinRequests();
    static engine::Task<bool> IsUserOnline();
    // What the service received (absent after a success without a body); a record of
    // defaults after a failure.
    static engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> GetTeamCoopEvent(int coopEventId);
    static engine::Task<void> IncrementTeamCoopEvent(int coopEventId, int score);
    static engine::Task<void> SetTeamCoopEventClaimed(int coopEventId, int rewardId, int scheduleId);
    static engine::Task<std::shared_ptr<Model::Response::TeamTopStatResponse>> GetTeamTopStat(
        std::optional<std::string> statMetaId, int limit = 100);
    static engine::Task<std::shared_ptr<Model::Response::PlayerTopStatResponse>> GetPlayerTopStat(
        std::optional<std::string> statMetaId, int limit = 100);
    static engine::Task<std::shared_ptr<CoopEvent::Model::TeamCoopEventResponse>> CheckTeamCoopEventRewards();
    // Absent after a failure.
    static engine::Task<std::shared_ptr<War::Model::WarState>> GetWarState(std::optional<std::string> teamWarId);
    static engine::Task<std::shared_ptr<War::Model::WarRanking>> GetWarRanking(
        std::optional<std::string> teamWarId, std::optional<std::string> teamId = std::nullopt);
    static engine::Task<std::shared_ptr<War::Model::WarRanking>> GetWarPhaseRanking(
        std::optional<std::string> teamWarId, int phase, std::optional<std::string> teamId = std::nullopt);
    static engine::Task<void> AddWarScore(std::optional<std::string> teamWarId, std::int64_t score, int phase);

    // Empties these handler lists and the service's, and re-arms the subscription.
    static void ResetForTests();

private:
    static void EnsureInitialized();
};

}  // namespace QuorvaneSocial::Team
