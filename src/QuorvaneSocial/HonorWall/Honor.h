#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::HonorWall {

// One honor of the wall and the player who unlocked it (unlocked_at in the backend's
// Unix time).
class Honor {
public:
    int id = 0;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> social_id;
    std::optional<std::string> player_name;
    std::int64_t unlocked_at = 0;

    // Lenient (platform/JsonRead.h).
    static Honor FromJson(const nlohmann::json& json);
};

}  // namespace QuorvaneSocial::HonorWall
