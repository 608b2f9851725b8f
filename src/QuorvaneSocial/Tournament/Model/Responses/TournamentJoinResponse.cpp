/*
 * Converts the board received on joining to and from JSON; it uses the same "board_players" key
 * and player type as the plain board reply.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentJoinResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

TournamentJoinResponse TournamentJoinResponse::FromJson(const nlohmann::json& json) {
    TournamentJoinResponse response;
    platform::json_read::Read(json, "board_players", response.boardPlayers);
    return response;
}

nlohmann::ordered_json TournamentJoinResponse::ToJson() const { return {{"board_players", platform::json_write::List(boardPlayers)}}; }

}  // namespace QuorvaneSocial::Tournament::Model
