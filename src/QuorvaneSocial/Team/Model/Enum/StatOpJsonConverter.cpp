/*
 * Turns a StatOp into its wire text and back, strict when writing and lenient when reading.
 */
#include "QuorvaneSocial/Team/Model/Enum/StatOpJsonConverter.h"

#include <stdexcept>
#include <string>

namespace QuorvaneSocial::Team::Model::Enum {

nlohmann::ordered_json StatOpJsonConverter::Write(StatOp value) {
    switch (value) {
        case StatOp::Set: return "set";
        case StatOp::Incr: return "incr";
    }
    throw std::out_of_range("value: " + std::to_string(static_cast<int>(value)) + " is not a StatOp");
}

StatOp StatOpJsonConverter::Read(const nlohmann::json& token) {
    // The type test must come first: get_ref throws for a token that holds no string, while here
    // such a token has to give Incr.
    return token.is_string() && token.get_ref<const std::string&>() == "set" ? StatOp::Set : StatOp::Incr;
}

}  // namespace QuorvaneSocial::Team::Model::Enum
