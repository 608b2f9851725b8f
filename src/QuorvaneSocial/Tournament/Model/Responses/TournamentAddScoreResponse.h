#pragma once

#include <nlohmann/json.hpp>

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament::Model {

// The score the backend counted for one score sent.
class TournamentAddScoreResponse {
public:
    int addedScore = 0;

    static TournamentAddScoreResponse FromJson(const nlohmann::json& json) {
        TournamentAddScoreResponse response;
        platform::json_read::Read(json, "added_score", response.addedScore);
        return response;
    }
    nlohmann::ordered_json ToJson() const { return {{"added_score", addedScore}}; }
};

}  // namespace QuorvaneSocial::Tournament::Model
