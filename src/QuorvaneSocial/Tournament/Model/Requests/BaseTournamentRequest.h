#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Tournament::Model {

// The body base of the requests about one tournament run: the social fields, then
// "tournament_id" and "schedule_id".
class BaseTournamentRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    BaseTournamentRequest(int tournamentId, int scheduleID) : tournamentId(tournamentId), scheduleID(scheduleID) {}

    int tournamentId = 0;
    int scheduleID = 0;

    nlohmann::ordered_json ToJson() const override;

protected:
    // Everything above, for records that add members after it.
    void WriteTournamentFields(nlohmann::ordered_json& json) const;
};

}  // namespace QuorvaneSocial::Tournament::Model
