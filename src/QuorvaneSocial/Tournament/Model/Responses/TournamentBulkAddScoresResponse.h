/*
 * Carries the one total returned for a whole batch, not a figure for each score.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament::Model {

// The score the backend counted for a batch.
class TournamentBulkAddScoresResponse {
public:
    int addedScore = 0;

    static TournamentBulkAddScoresResponse FromJson(const nlohmann::json& json) {
        TournamentBulkAddScoresResponse response;
        platform::json_read::Read(json, "added_score", response.addedScore);
        return response;
    }
    // The inner braces form a key and value pair, which makes the library build an object instead
    // of an array.
    nlohmann::ordered_json ToJson() const { return {{"added_score", addedScore}}; }
};

}  // namespace QuorvaneSocial::Tournament::Model
