#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Leaderboard/Model/BaseLeaderboardRequest.h"
#include "QuorvaneSocial/Model/BoardPlayer.h"

namespace QuorvaneSocial::Leaderboard::Model {

// The body of a score update: "score" and "operation" ("set" or "incr") after the
// leaderboard id. score starts as the entry's score; the sender may replace it.
class LeaderboardPlayerRequest : public BaseLeaderboardRequest {
public:
    LeaderboardPlayerRequest(int leaderboardId, const QuorvaneSocial::Model::BoardPlayer& player, std::string operation)
        : BaseLeaderboardRequest(leaderboardId), score(player.score), operation(std::move(operation)) {}

    int score = 0;
    std::string operation;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = BaseLeaderboardRequest::ToJson();
        json["score"] = score;
        json["operation"] = operation;
        return json;
    }
};

}  // namespace QuorvaneSocial::Leaderboard::Model
