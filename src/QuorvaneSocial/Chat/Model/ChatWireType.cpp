/*
 * Compares and writes text members of chat envelopes; Is lowers only the wire text, so a name
 * passed with capital letters A to Z would never match.
 */
#include "QuorvaneSocial/Chat/Model/ChatWireType.h"

namespace ChatWireType {

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool Is(const std::optional<std::string>& text, std::string_view lowerName) {
    return text && ToLower(*text) == lowerName;
}

void WriteIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

}  // namespace ChatWireType
