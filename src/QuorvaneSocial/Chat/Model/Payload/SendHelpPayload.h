#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The "send_help" payload.
class SendHelpPayload {
public:
    // The help request answered.
    std::optional<std::string> TargetMessageId;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
