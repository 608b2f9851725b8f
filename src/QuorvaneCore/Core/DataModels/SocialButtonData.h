#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One social-network button of the SDK's screens and the reward it gives.
class SocialButtonData {
public:
    std::optional<std::string> name;
    std::optional<std::string> url;
    bool active = false;
    double reward = 0;

    static SocialButtonData FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};
