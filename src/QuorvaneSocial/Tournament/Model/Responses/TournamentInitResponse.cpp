/*
 * Reads the two run lists of the initial configuration through one helper, which differs between
 * them only by key.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentInitResponse.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Tournament {

namespace {

// The records are only a step on the way and are dropped on return. A run present in both lists
// gets two separate Tournament objects, not one shared between them.
std::vector<std::shared_ptr<Tournament>> TournamentsOf(const nlohmann::json& json, const char* key) {
    std::vector<TournamentData> data;
    platform::json_read::Read(json, key, data);
    std::vector<std::shared_ptr<Tournament>> tournaments;
    tournaments.reserve(data.size());
    for (const TournamentData& one : data) tournaments.push_back(std::make_shared<Tournament>(one));
    return tournaments;
}

}  // namespace

TournamentInitResponse TournamentInitResponse::FromJson(const nlohmann::json& json) {
    TournamentInitResponse response;
    response.tournaments = TournamentsOf(json, "tournaments");
    response.playerTournaments = TournamentsOf(json, "player_tournaments");
    return response;
}

}  // namespace QuorvaneSocial::Tournament
