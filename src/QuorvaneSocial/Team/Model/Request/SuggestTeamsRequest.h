#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// The teams suggested for a player of this level.
class SuggestTeamsRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::int64_t Level = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
