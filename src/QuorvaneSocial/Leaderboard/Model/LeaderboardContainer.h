#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Leaderboard/Model/LeaderboardRecords.h"

namespace QuorvaneSocial::Leaderboard::Model {

// The reply of a board fetch: the player's country and the global and local lists. A
// reply without one of the lists reads it as empty, with next 0.
class LeaderboardContainer {
public:
    std::optional<std::string> country;
    LeaderboardRecords global;
    LeaderboardRecords local;

    // Lenient (platform/JsonRead.h).
    static LeaderboardContainer FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::Leaderboard::Model
