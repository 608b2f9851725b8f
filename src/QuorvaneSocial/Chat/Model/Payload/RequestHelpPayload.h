#pragma once

#include <nlohmann/json.hpp>

// The "request_help" payload.
class RequestHelpPayload {
public:
    // How many helps are asked for.
    int Requested = 0;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
