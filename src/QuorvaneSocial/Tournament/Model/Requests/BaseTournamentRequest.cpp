/*
 * Writes the fields shared by the requests about one run; subclasses call WriteTournamentFields
 * and then append their own.
 */
#include "QuorvaneSocial/Tournament/Model/Requests/BaseTournamentRequest.h"

namespace QuorvaneSocial::Tournament::Model {

void BaseTournamentRequest::WriteTournamentFields(nlohmann::ordered_json& json) const {
    // The social fields go first because ordered_json keeps insertion order.
    WriteSocialBaseFields(json);
    json["tournament_id"] = tournamentId;
    json["schedule_id"] = scheduleID;
}

nlohmann::ordered_json BaseTournamentRequest::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    WriteTournamentFields(json);
    return json;
}

}  // namespace QuorvaneSocial::Tournament::Model
