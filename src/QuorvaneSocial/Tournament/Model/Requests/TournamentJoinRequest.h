/*
 * Builds the join body by adding the chosen segment to the run's shared fields.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

// Joining a run in one of its segments.
class TournamentJoinRequest : public BaseTournamentRequest {
public:
    // The segment id is stored as given, with no range check, and written after the two run ids.
    TournamentJoinRequest(int tournamentId, int scheduleID, int segmentId)
        : BaseTournamentRequest(tournamentId, scheduleID), SegmentId(segmentId) {}

    int SegmentId = 0;

    nlohmann::ordered_json ToJson() const override {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        WriteTournamentFields(json);
        json["segment_id"] = SegmentId;
        return json;
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
