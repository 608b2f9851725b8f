#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/Utilities/RemoteParameters.h"

// A remote configuration as the backend sends it: a segment tag and the entries.
class ConfigResponse {
public:
    std::string tag = "NO_TAG";
    // Absent when the JSON has no usable "data" member: unlike other members a
    // missing one is an error of the configuration, which RemoteConfig reports.
    std::optional<RemoteParameters> data = RemoteParameters{};

    static ConfigResponse FromJson(const nlohmann::json& json);
    nlohmann::json ToJson() const;
    // The serialised empty response: the configuration text when there is none.
    static std::string EmptyJson();
};
