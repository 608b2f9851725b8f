/*
 * Adds the search term to the common fields, forming the body that TeamOps::SearchTeamsAsync
 * posts.
 */
#include "QuorvaneSocial/Team/Model/Request/SearchTeamsRequest.h"

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Team::Model::Request {

nlohmann::ordered_json SearchTeamsRequest::ToJson() const {
    nlohmann::ordered_json json = SocialBaseData::ToJson();
    json["search"] = platform::json_write::Text(SearchTerm);
    return json;
}

}  // namespace QuorvaneSocial::Team::Model::Request
