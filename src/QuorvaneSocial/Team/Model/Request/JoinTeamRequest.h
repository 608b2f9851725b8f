#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// Joining a team, or asking to when it is closed.
class JoinTeamRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> TeamId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
