#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Model {

// The team shown beside a board entry. Both texts are "" until the backend fills them.
class TeamInfo {
public:
    std::string teamId;
    std::string teamName;

    // Lenient (platform/JsonRead.h); a null text keeps "".
    static TeamInfo FromJson(const nlohmann::json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace QuorvaneSocial::Model
