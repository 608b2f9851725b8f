#pragma once

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Team/Model/Enum/StatOp.h"

namespace QuorvaneSocial::Team::Model::Enum {

// The text form of a StatOp: "set" and "incr".
class StatOpJsonConverter {
public:
    // Throws std::out_of_range, naming "value" and the number, for a value that is
    // neither member, so that a body carrying it is never written.
    static nlohmann::ordered_json Write(StatOp value);
    // "set" (exactly) is Set; anything else, a token that is no text included, is Incr.
    static StatOp Read(const nlohmann::json& token);
};

}  // namespace QuorvaneSocial::Team::Model::Enum
