#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/JsonWrite.h"

namespace QuorvaneSocial::Tournament::Model {

// One player's score in a match being recorded.
class ScoreUpdate {
public:
    std::optional<std::string> SocialId;
    int Score = 0;

    nlohmann::ordered_json ToJson() const {
        return {{"social_id", platform::json_write::Text(SocialId)}, {"score", Score}};
    }
};

}  // namespace QuorvaneSocial::Tournament::Model
