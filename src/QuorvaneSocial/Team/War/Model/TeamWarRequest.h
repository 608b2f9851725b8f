#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::War::Model {

// One team war, as the player's team stands in it.
class TeamWarRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> TeamWarId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::War::Model
