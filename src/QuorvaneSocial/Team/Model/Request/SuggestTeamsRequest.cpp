/*
 * Adds the level to the common fields; TeamOps::SuggestTeamsAsync fills it just before posting.
 */
#include "QuorvaneSocial/Team/Model/Request/SuggestTeamsRequest.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json SuggestTeamsRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["level"] = Level;
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
