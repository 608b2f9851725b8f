#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The teams found by a search term.
class SearchTeamsRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> SearchTerm;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
