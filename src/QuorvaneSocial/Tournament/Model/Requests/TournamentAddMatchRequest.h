/*
 * Builds the body that records a match: the run's shared fields from the base, followed by the
 * list of player scores.
 */
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"
#include "QuorvaneSocial/Tournament/Model/Requests/ScoreUpdate.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

// A match's scores, one per player; a missing list goes out as [].
class TournamentAddMatchRequest : public BaseTournamentRequest {
public:
    // The missing case is settled here by storing an empty vector, so ToJson has a single kind of
    // list to write.
    TournamentAddMatchRequest(int tournamentId, int scheduleID, std::optional<std::vector<ScoreUpdate>> scoreUpdates)
        : BaseTournamentRequest(tournamentId, scheduleID), ScoreUpdates(std::move(scoreUpdates).value_or(std::vector<ScoreUpdate>{})) {}

    std::vector<ScoreUpdate> ScoreUpdates;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        // Called before the list is added, since ordered_json keeps members in insertion order.
        WriteTournamentFields(json);
        json["score_updates"] = platform::json_write::List(ScoreUpdates);
        return json;
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
