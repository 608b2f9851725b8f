#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The "new_message" payload.
class NewMessagePayload {
public:
    // The message text.
    std::optional<std::string> Body;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
