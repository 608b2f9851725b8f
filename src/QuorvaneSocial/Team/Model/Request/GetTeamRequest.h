/*
 * The body that asks for one team by its id, filled by TeamOps::GetTeamAsync and written through
 * the ToJson override on top of the common fields.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Team::Model::Request {

// One team in detail.
class GetTeamRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> TeamId;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
