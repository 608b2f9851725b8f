#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class DeniedPayload {
public:
    std::optional<std::string> Reason;
    // The envelope id of the refused request.
    std::optional<std::string> SourceEventId;

    static DeniedPayload FromJson(const nlohmann::json& json);
};
