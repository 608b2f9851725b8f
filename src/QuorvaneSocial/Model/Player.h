#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"
#include "QuorvaneSocial/Team/Model/MemberStat.h"
#include "QuorvaneSocial/Team/Model/Response/TeamResponse.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Model {

// A player's social profile as the backend sends it, and as it is stored. A new one
// has every text absent and every number 0. team and stats are shared: copies of a
// player hand out the same team and the same list.
class Player {
public:
    std::optional<std::string> playerName;
    std::optional<std::string> country;
    std::optional<std::string> socialId;
    std::optional<std::string> profilePicture;
    std::optional<std::string> content;
    int status = 0;
    int badge = 0;
    std::int64_t level = 0;
    int serverId = 0;
    std::shared_ptr<Team::Model::Response::TeamResponse> team;
    std::shared_ptr<std::vector<Team::Model::MemberStat>> stats;

    // The Value of the first stat whose StatMetaId is exactly statMetaId; 0 when there
    // are no stats, statMetaId is empty or absent, or nothing matches.
    std::int64_t GetStatValue(const std::optional<std::string>& statMetaId) const;
    // Writes one of the player's stats at the backend (TeamService::UpdatePlayerStatAsync,
    // its task as it is); this record is not changed.
    engine::Task<void> UpdateStatAsync(std::optional<std::string> statMetaId, Team::Model::Enum::StatOp op,
                                       std::int64_t val) const;
    // Every field of player into this one, an absent profilePicture as "". team and
    // stats are shared with player, not copied.
    void FillBaseData(const Player& player);
    // A new player filled from this one (FillBaseData): a shallow copy.
    Player Clone() const;

    // Lenient (platform/JsonRead.h): what is missing or of the wrong type stays as a
    // new player has it.
    static Player FromJson(const nlohmann::json& json);
    // Every member in order; absent texts, team and stats as null.
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Model
