/*
 * Converts colours to and from "#RRGGBBAA" text and JSON, with null standing for no colour.
 * Channels are clamped and rounded to bytes on the way out, so a round trip may shift a value
 * slightly.
 */
#include "QuorvaneCore/Core/Utilities/ColorConverter.h"

#include <cmath>

#include <fmt/format.h>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

namespace {

int Byte(float channel) {
    // NaN is replaced first because lround has no defined result for it. A channel of 0.5 gives
    // 127.5, which rounds to 128 and is written as 80.
    const float c = std::isnan(channel) ? 0.0f : engine::math::Clamp01(channel);
    return static_cast<int>(std::lround(c * 255.0f));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ColorConverter::ToText(const engine::Color& color) {
    return fmt::format("#{:02X}{:02X}{:02X}{:02X}", Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a));
}

std::optional<engine::Color> ColorConverter::FromText(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // The alpha of 1 stays when the text has 7 characters, as the loop then runs for i = 0 to 2;
    // with 9 characters it reads alpha too.
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = HexDigit(text[1 + i * 2]), lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return engine::Color{channels[0], channels[1], channels[2], channels[3]};
}

nlohmann::ordered_json ColorConverter::ToJson(const std::optional<engine::Color>& color) {
    return color ? nlohmann::ordered_json(ToText(*color)) : nlohmann::ordered_json(nullptr);
}

std::optional<engine::Color> ColorConverter::FromJson(const nlohmann::json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_string()) {
        if (auto color = FromText(value->get_ref<const std::string&>())) return color;
    }
    // The replace handler is needed because dump throws on invalid UTF-8 by default.
    QuorvaneLog::LogError("ColorConverter", "Not a colour (expected \"#RRGGBBAA\"): " +
                                                value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                          false);
    return std::nullopt;
}
