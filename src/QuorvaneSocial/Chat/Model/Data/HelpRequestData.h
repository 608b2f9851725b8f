#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class HelpRequestData {
public:
    int Requested = 0;
    int Received = 0;
    // Social ids of the members who helped; absent when the server sent none.
    std::optional<std::vector<std::string>> Senders;

    static HelpRequestData FromJson(const nlohmann::json& json);
};
