#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"
#include "QuorvaneSocial/Team/Model/Enum/TeamType.h"
#include "QuorvaneSocial/Team/Model/Objective.h"
#include "QuorvaneSocial/Team/Model/TeamStat.h"
#include "QuorvaneSocial/Team/TeamMember.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team {

// A team as a host screen holds it, with the actions on the player's own team. Lives in
// a std::shared_ptr (JoinAsync and UpdateTeamInfoAsync keep it alive until they have
// applied their reply, so dropping it meanwhile is safe).
//
// Only JoinAsync addresses this team by its id; every other action goes to the team
// the server has the player in, whichever Team it is called on, and changes no Team.
// The actions log a TeamOperationException under "Team" and complete (the join
// requests as an empty list); UpdateTeamInfoAsync raises everything. Other failures
// reach the caller.
class Team : public std::enable_shared_from_this<Team> {
public:
    std::optional<std::string> id;
    std::optional<std::string> name;
    int capacity = 50;
    int size = 0;
    std::optional<std::string> description;
    // Nothing writes it.
    int teamScore = 0;
    int requiredLevel = 0;
    Model::Enum::TeamType type = Model::Enum::TeamType::OPEN;
    int badgeId = 0;
    // Every entry of the last reply, requests (REQUESTED) included; absent until a
    // conversion fills it.
    std::optional<std::vector<TeamMember>> members;
    int count = 0;  // online
    std::optional<std::string> country;
    std::shared_ptr<Model::TeamStat> TeamStat;

    // The members proper (MEMBER, COLEADER, LEADER), in list order.
    std::vector<TeamMember> GetTeamMembers() const;
    // The first current objective of exactly that id; null without objectives, for an
    // absent or empty id, or when nothing matches.
    const Model::Objective* GetStat(const std::optional<std::string>& statMetaId) const;
    std::int64_t GetStatValue(const std::optional<std::string>& statMetaId) const;
    // Whether the stored player is among the members proper. A player without a social
    // id is nobody's member.
    bool IsMember() const;

    engine::Task<void> JoinAsync();
    engine::Task<void> LeaveAsync();
    engine::Task<void> UpdateTeamInfoAsync(std::optional<std::string> name, int requiredLevel,
                                           Model::Enum::TeamType teamType, std::optional<std::string> description,
                                           int badgeId, int capacity);
    engine::Task<void> KickMemberAsync(const TeamMember& member);
    engine::Task<std::vector<TeamMember>> GetJoinRequestsAsync();
    engine::Task<void> AcceptJoinRequestAsync(std::optional<std::string> requestingSocialId);
    engine::Task<void> RejectJoinRequestAsync(std::optional<std::string> requestingSocialId);
    engine::Task<void> IncrementStatAsync(int incrementValue, std::optional<std::string> statId);
    engine::Task<void> UpdateStatAsync(std::optional<std::string> statMetaId, Model::Enum::StatOp op,
                                       std::int64_t val);
};

}  // namespace QuorvaneSocial::Team
