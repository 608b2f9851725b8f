#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The "claim_reward" payload.
class ClaimRewardPayload {
public:
    // The reward message claimed.
    std::optional<std::string> TargetMessageId;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
