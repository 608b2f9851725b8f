#pragma once

#include <nlohmann/json.hpp>

// The "connect" payload: always the empty object.
class ConnectPayload {
public:
    nlohmann::ordered_json ToJson() const;
};
