/*
 * Builds the body for a single score: the run's shared fields, then the score and its online flag.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// One score sent as it was made, so always "online".
class TournamentAddScoreRequest : public BaseTournamentRequest {
public:
    TournamentAddScoreRequest(int tournamentId, int scheduleID, int score)
        : BaseTournamentRequest(tournamentId, scheduleID), score(score) {}

    int score = 0;
    // No constructor argument sets this; it stays true unless the public member is changed
    // afterwards.
    bool Online = true;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteTournamentFields(json);
        json["score"] = score;
        json["online"] = Online;
        return json;
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
