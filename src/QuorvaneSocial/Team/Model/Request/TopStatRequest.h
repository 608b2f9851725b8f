#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The best teams or players by one stat, at most Limit of them.
class TopStatRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> StatMetaId;
    int Limit = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
