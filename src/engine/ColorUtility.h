#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace engine {

// Colours written as HTML texts.
class ColorUtility {
public:
    // "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits of either case; alpha last,
    // opaque when absent) or one of the common colour names ("red", "white", "grey",
    // "navy" ...; any case). Anything else: nullopt.
    static std::optional<Color> TryParseHtmlString(std::string_view text);
    // "RRGGBBAA" in upper case, each channel clamped to [0, 1] and rounded to a byte.
    static std::string ToHtmlStringRGBA(const Color& color);
};

}  // namespace engine
