/*
 * Converts the joined runs to and from JSON; the "tournaments" key holds only id pairs here, not
 * the full run data.
 */
#include "QuorvaneSocial/Tournament/Model/Responses/MyTournamentsResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament {

MyTournamentsResponse MyTournamentsResponse::FromJson(const nlohmann::json& json) {
    MyTournamentsResponse response;
    platform::json_read::Read(json, "tournaments", response.myTournamentIds);
    return response;
}

nlohmann::ordered_json MyTournamentsResponse::ToJson() const { return {{"tournaments", platform::json_write::List(myTournamentIds)}}; }

}  // namespace QuorvaneSocial::Tournament
