/*
 * Converts the waiting results between JSON and TournamentData records; reading and writing use
 * the same "tournaments" key, so a change to it has to be made in both methods.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentResultsResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament {

MyTournamentResultsResponse MyTournamentResultsResponse::FromJson(const nlohmann::json& json) {
    MyTournamentResultsResponse response;
    platform::json_read::Read(json, "tournaments", response.myTournamentResults);
    return response;
}

nlohmann::ordered_json MyTournamentResultsResponse::ToJson() const { return {{"tournaments", platform::json_write::List(myTournamentResults)}}; }

}  // namespace QuorvaneSocial::Tournament
