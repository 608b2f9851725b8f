#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The "grant_reward" payload.
class GrantRewardPayload {
public:
    int MaxReceiver = 0;
    std::optional<std::string> RewardId;

    // Members in wire order; absent texts are left out.
    nlohmann::ordered_json ToJson() const;
};
