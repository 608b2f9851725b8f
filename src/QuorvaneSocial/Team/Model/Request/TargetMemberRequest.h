#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The body of the requests that act on one other player: their social id.
class TargetMemberRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> TargetSocialId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
