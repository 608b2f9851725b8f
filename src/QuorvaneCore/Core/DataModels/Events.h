#pragma once

#include <string>

#include <nlohmann/json.hpp>

// One attribution rule from the SDK backend: send the event token whenever the
// condition (a rule expression over the player's values) holds, or only the first
// time when unique.
class Events {
public:
    std::string token;
    std::string condition;
    // Sent at most once per install.
    bool unique = false;

    nlohmann::ordered_json ToJson() const;
    // Lenient: members that are missing, null or of another type keep their defaults.
    static Events FromJson(const nlohmann::json& json);

    bool operator==(const Events&) const = default;
};
