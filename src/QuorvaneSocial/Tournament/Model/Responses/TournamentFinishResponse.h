#pragma once

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament::Model {

// The claim's reply carries nothing the client reads.
class TournamentFinishResponse {
public:
    static TournamentFinishResponse FromJson(const nlohmann::json&) { return {}; }
    nlohmann::ordered_json ToJson() const { return nlohmann::ordered_json::object(); }
};

}  // namespace QuorvaneSocial::Tournament::Model
