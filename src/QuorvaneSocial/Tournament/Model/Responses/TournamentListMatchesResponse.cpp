/*
 * Converts recorded matches to and from an object with a "matches" key; a bare list has no such
 * key and is not the form handled here.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentListMatchesResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

TournamentListMatchesResponse TournamentListMatchesResponse::FromJson(const nlohmann::json& json) {
    TournamentListMatchesResponse response;
    platform::json_read::Read(json, "matches", response.Matches);
    return response;
}

nlohmann::ordered_json TournamentListMatchesResponse::ToJson() const { return {{"matches", platform::json_write::List(Matches)}}; }

}  // namespace QuorvaneSocial::Tournament::Model
