/*
 * Reads and writes the JSON object that wraps a list of run states under the one key
 * "tournament_states"; both directions must spell that key alike, or a written object would not
 * read back.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentStatesResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

TournamentStatesResponse TournamentStatesResponse::FromJson(const nlohmann::json& json) {
    TournamentStatesResponse response;
    platform::json_read::Read(json, "tournament_states", response.tournamentStates);
    return response;
}

nlohmann::ordered_json TournamentStatesResponse::ToJson() const { return {{"tournament_states", platform::json_write::List(tournamentStates)}}; }

}  // namespace QuorvaneSocial::Tournament::Model
