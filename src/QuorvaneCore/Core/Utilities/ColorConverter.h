#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Math.h"

// The text form of a colour in the SDK's JSON records: "#RRGGBBAA", two hex digits
// per channel (0..255 of 0..1, rounded). Reading also takes "#RRGGBB" (opaque) and
// either case. Channels outside 0..1 are clamped when written.
class ColorConverter {
public:
    static std::string ToText(const engine::Color& color);
    // nullopt when the text is not one of the forms above.
    static std::optional<engine::Color> FromText(std::string_view text);

    // null for an absent colour.
    static nlohmann::ordered_json ToJson(const std::optional<engine::Color>& color);
    // A colour text, or null / a missing member for none. Any other value is logged and
    // read as none.
    static std::optional<engine::Color> FromJson(const nlohmann::json* value);
};
