/*
 * Gives leaderboard bodies a common JSON start: a derived request calls this ToJson and appends
 * its own keys. ordered_json keeps insertion order, so those keys land after leaderboard_id.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Leaderboard::Model {

// The common fields and "request_id", then "leaderboard_id".
class BaseLeaderboardRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    explicit BaseLeaderboardRequest(int leaderboardId) : leaderboardId(leaderboardId) {}

    int leaderboardId = 0;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteSocialBaseFields(json);
        json["leaderboard_id"] = leaderboardId;
        return json;
    }
};

}  // namespace QuorvaneSocial::Leaderboard::Model
