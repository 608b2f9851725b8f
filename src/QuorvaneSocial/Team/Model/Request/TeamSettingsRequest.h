#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// What a leader chooses about a team, the body of creating and of changing one.
// TeamType holds a TeamType number.
class TeamSettingsRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    int Badge = 0;
    int Capacity = 0;
    std::optional<std::string> Name;
    int RequiredLevel = 0;
    int TeamType = 0;
    std::optional<std::string> Description;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
