#pragma once

#include <nlohmann/json.hpp>

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Leaderboard::Model {

// The reply of the board configuration call, which nothing sends yet.
class LeaderboardConfigResponse {
public:
    int globalLeaderboardId = 0;

    static LeaderboardConfigResponse FromJson(const nlohmann::json& json) {
        LeaderboardConfigResponse response;
        platform::json_read::Read(json, "global_leaderboard_id", response.globalLeaderboardId);
        return response;
    }
};

}  // namespace QuorvaneSocial::Leaderboard::Model
