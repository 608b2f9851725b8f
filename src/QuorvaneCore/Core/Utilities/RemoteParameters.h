#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The entries of a remote configuration as two parallel lists. Either list may hold
// null entries, which the backend sends for a key that has no value.
class RemoteParameters {
public:
    std::vector<std::optional<std::string>> keys;
    std::vector<std::optional<std::string>> values;

    static RemoteParameters FromJson(const nlohmann::json& json);
    nlohmann::json ToJson() const;
};
