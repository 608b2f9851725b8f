#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Team/Model/Enum/TeamMemberRole.h"
#include "QuorvaneSocial/Team/Model/MemberStat.h"
#include "QuorvaneSocial/Team/Model/TeamMemberResponse.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Team {

// A member of a team (or a player asking in), and the sender of a chat message. A new
// one has every field at zero, false or absent.
class TeamMember {
public:
    std::optional<std::string> id;
    std::optional<std::string> name;
    int score = 0;
    int helps = 0;
    Model::Enum::TeamMemberRole role = Model::Enum::TeamMemberRole::REQUESTED;
    int badge = 0;
    std::optional<std::string> profilePicture;
    int status = 0;
    std::int64_t level = 0;
    bool isOnline = false;
    std::int64_t lastSeen = 0;
    std::optional<std::vector<Model::MemberStat>> stats;

    // "score_2", the record's own "status" and "team_id" are not kept; status and the
    // profile come from "player_info". stats is a list, empty when the reply has none.
    static TeamMember FromServerModel(const Model::TeamMemberResponse& serverModel);
    // An absent entry throws std::invalid_argument.
    static TeamMember FromServerModel(const std::shared_ptr<const Model::TeamMemberResponse>& serverModel);

    // A new player with this member's name, id, badge, picture, status and level.
    QuorvaneSocial::Model::Player GetProfile() const;
    // The first stat of exactly that id; null when there are no stats, the id is
    // absent or empty, or nothing matches.
    const Model::MemberStat* GetStat(const std::optional<std::string>& statMetaId) const;
    std::int64_t GetStatValue(const std::optional<std::string>& statMetaId) const;

    // True on success; a TeamOperationException is logged under "TeamMember" and gives
    // false. The member may go away while these run: they read its id at the call only.
    engine::Task<bool> PromoteMemberAsync() const;
    engine::Task<bool> DemoteMemberAsync() const;
};

}  // namespace QuorvaneSocial::Team
