#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One named extra of the ad configuration; either side may be missing.
class AdConfigParameter {
public:
    std::optional<std::string> key;
    std::optional<std::string> value;

    static AdConfigParameter FromJson(const nlohmann::json& json);
};
