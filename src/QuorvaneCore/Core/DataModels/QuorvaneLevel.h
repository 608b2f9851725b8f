#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The level being played, as the SDK last heard of it.
class QuorvaneLevel {
public:
    int level = -1;
    std::string original_level;
    // Unix ms when the level started; 0 when no start was recorded.
    std::int64_t level_time = 0;

    nlohmann::ordered_json ToJson() const;
    // Lenient: members that are missing or of another type keep their defaults.
    static QuorvaneLevel FromJson(const nlohmann::json& json);
    // A fresh record for text that is empty or not a JSON object.
    static QuorvaneLevel FromJsonText(std::string_view text);

    bool operator==(const QuorvaneLevel&) const = default;
};
