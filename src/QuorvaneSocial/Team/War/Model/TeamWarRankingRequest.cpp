/*
 * Extends the base request's JSON with the team id; a present but empty id is still sent.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarRankingRequest.h"

namespace QuorvaneSocial::Team::War::Model {

nlohmann::ordered_json TeamWarRankingRequest::ToJson() const {
    nlohmann::ordered_json json = TeamWarRequest::ToJson();
    if (TeamId) json["team_id"] = *TeamId;
    return json;
}

}  // namespace QuorvaneSocial::Team::War::Model
