/*
 * Turns the tournament list reply into a struct and back, pairing the runs with the backend's
 * clock. ToJson builds an ordered object, so "server_time" is written before "tournaments".
 */
#include "QuorvaneSocial/Tournament/Model/Responses/TournamentsResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament {

TournamentsResponse TournamentsResponse::FromJson(const nlohmann::json& json) {
    TournamentsResponse response;
    platform::json_read::Read(json, "server_time", response.serverTime);
    platform::json_read::Read(json, "tournaments", response.tournaments);
    return response;
}

nlohmann::ordered_json TournamentsResponse::ToJson() const {
    return {{"server_time", serverTime}, {"tournaments", platform::json_write::List(tournaments)}};
}

}  // namespace QuorvaneSocial::Tournament
