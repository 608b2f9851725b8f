#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// An incoming envelope. The payload stays as it came until its type is known.
class IncomingMessageWrapper {
public:
    std::optional<std::string> Id;
    std::optional<std::string> Type;
    std::optional<std::string> Channel;
    // Null when the envelope had none.
    nlohmann::json Payload;

    static IncomingMessageWrapper FromJson(const nlohmann::json& json);
};
