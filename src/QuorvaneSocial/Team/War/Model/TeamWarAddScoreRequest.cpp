/*
 * Writes the base request's fields first, then score and phase, which are sent even when zero.
 */
#include "QuorvaneSocial/Team/War/Model/TeamWarAddScoreRequest.h"

namespace QuorvaneSocial::Team::War::Model {

nlohmann::ordered_json TeamWarAddScoreRequest::ToJson() const {
    nlohmann::ordered_json json = TeamWarRequest::ToJson();
    json["score"] = Score;
    json["phase"] = Phase;
    return json;
}

}  // namespace QuorvaneSocial::Team::War::Model
