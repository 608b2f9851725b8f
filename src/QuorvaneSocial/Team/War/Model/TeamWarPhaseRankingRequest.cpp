/*
 * Appends the phase to the ranking request's fields; it is sent even when it is zero.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarPhaseRankingRequest.h"

namespace QuorvaneSocial::Team::War::Model {

nlohmann::ordered_json TeamWarPhaseRankingRequest::ToJson() const {
    nlohmann::ordered_json json = TeamWarRankingRequest::ToJson();
    json["phase"] = Phase;
    return json;
}

}  // namespace QuorvaneSocial::Team::War::Model
