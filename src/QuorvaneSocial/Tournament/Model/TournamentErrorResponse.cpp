/*
 * Maps the REST error body between JSON and a struct; the message is optional, so it is written
 * through Text instead of being placed in the object directly.
 */
#include "QuorvaneSocial/Tournament/Model/TournamentErrorResponse.h"

#include "platform/JsonRead.h"
#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

TournamentErrorResponse TournamentErrorResponse::FromJson(const nlohmann::json& json) {
    TournamentErrorResponse error;
    platform::json_read::Read(json, "error_code", error.ErrorCode);
    platform::json_read::Read(json, "msg", error.Message);
    return error;
}

nlohmann::ordered_json TournamentErrorResponse::ToJson() const {
    return {{"error_code", ErrorCode}, {"msg", platform::json_write::Text(Message)}};
}

}  // namespace QuorvaneSocial::Tournament::Model
