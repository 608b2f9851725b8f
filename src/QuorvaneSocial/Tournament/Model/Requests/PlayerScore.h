#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace QuorvaneSocial::Tournament::Model {

// One score of a batch, dated in Unix seconds when it was made.
class PlayerScore {
public:
    int Score = 0;
    std::int64_t Date = 0;
    bool Online = false;

    nlohmann::ordered_json ToJson() const { return {{"score", Score}, {"date", Date}, {"online", Online}}; }
};

}  // namespace QuorvaneSocial::Tournament::Model
