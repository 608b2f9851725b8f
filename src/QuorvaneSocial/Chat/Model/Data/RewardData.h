#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class RewardData {
public:
    std::optional<std::string> RewardId;
    int MaxReceiver = 0;
    // Social ids that claimed; absent when the server sent none.
    std::optional<std::vector<std::string>> Receivers;

    static RewardData FromJson(const nlohmann::json& json);
};
