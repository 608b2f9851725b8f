#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// Raising one team stat by a value.
class IncrementStatRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int IncrementValue = 0;
    std::optional<std::string> StatId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
