#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/SocialBaseData.h"
#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"

namespace QuorvaneSocial::Team::Model::Request {

// Setting or raising one stat of a team or of the player. Writing it throws for an Op
// outside StatOp (see StatOpJsonConverter).
class UpdateStatRequest : public QuorvaneSocial::Model::SocialBaseData {
public:
    std::optional<std::string> StatMetaId;
    Enum::StatOp Op = Enum::StatOp::Incr;
    std::int64_t Val = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Team::Model::Request
