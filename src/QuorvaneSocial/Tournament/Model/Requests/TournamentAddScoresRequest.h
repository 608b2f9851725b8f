/*
 * Builds the body for a batch of scores, with the run's ids written once and the scores listed
 * after them.
 */
#pragma once

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/PlayerScore.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

// A batch of scores made earlier, in the order they were made.
class TournamentAddScoresRequest : public BaseTournamentRequest {
public:
    // The list is taken by value so that a caller can move it in; it is neither sorted nor checked
    // for duplicates, so its order is the caller's to provide.
    TournamentAddScoresRequest(int tournamentId, int scheduleID, std::vector<PlayerScore> playerScores)
        : BaseTournamentRequest(tournamentId, scheduleID), PlayerScores(std::move(playerScores)) {}

    std::vector<PlayerScore> PlayerScores;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteTournamentFields(json);
        json["player_scores"] = platform::json_write::List(PlayerScores);
        return json;
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
