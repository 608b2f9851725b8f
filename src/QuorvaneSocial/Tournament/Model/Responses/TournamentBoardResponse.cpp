/*
 * Converts a run's board to and from JSON under "board_players"; neither direction sorts the
 * players, so the order of the vector is the order of the board.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentBoardResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

TournamentBoardResponse TournamentBoardResponse::FromJson(const nlohmann::json& json) {
    TournamentBoardResponse response;
    platform::json_read::Read(json, "board_players", response.boardPlayers);
    return response;
}

nlohmann::ordered_json TournamentBoardResponse::ToJson() const { return {{"board_players", platform::json_write::List(boardPlayers)}}; }

}  // namespace QuorvaneSocial::Tournament::Model
