#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::Model {

// The body of the player save: exactly the six members a player may change, copied from
// the player (not its country, ids, team or stats).
class PlayerUpdateRequest : public SocialBaseData {
public:
    explicit PlayerUpdateRequest(const Player& player);

    std::optional<std::string> playerName;
    std::optional<std::string> profilePicture;
    std::optional<std::string> content;
    int status = 0;
    int badge = 0;
    std::int64_t level = 0;

    nlohmann::ordered_json ToJson() const override;
};

}  // namespace QuorvaneSocial::Model
