#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class DeletedMessagePayload {
public:
    // The id of the deleted message.
    std::optional<std::string> Id;

    static DeletedMessagePayload FromJson(const nlohmann::json& json);
};
