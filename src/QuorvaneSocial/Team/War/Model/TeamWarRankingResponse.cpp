/*
 * Builds a reply from JSON by reading its "ranking" key into a pointer that starts out null.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarRankingResponse.h"

#include "platform/JsonRead.h"

namespace QuorvaneSocial::Team::War::Model {

TeamWarRankingResponse TeamWarRankingResponse::FromJson(const nlohmann::json& json) {
    TeamWarRankingResponse response;
    platform::json_read::Read(json, "ranking", response.Ranking);
    return response;
}

}  // namespace QuorvaneSocial::Team::War::Model
