/*
 * Converts between colours and HTML texts. Parsing turns a name or hex digits into one 32-bit
 * value with red in the top byte and alpha in the lowest, and FromBytes then splits that into
 * float channels. Formatting goes straight from the floats to eight hex digits, without the
 * leading '#' that parsing hex needs.
 */
#include "engine/ColorUtility.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

namespace engine {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Color FromBytes(std::uint32_t rgba) {
    // Example: 0xFFA500FF gives red 255/255 = 1, green 165/255 = about 0.647, blue 0 and alpha 1.
    const auto channel = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFFu) / 255.f; };
    return Color{channel(24), channel(16), channel(8), channel(0)};
}

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 22> kNamed{{
    {"red", 0xFF0000FFu},      {"cyan", 0x00FFFFFFu},   {"blue", 0x0000FFFFu},    {"darkblue", 0x0000A0FFu},
    {"lightblue", 0xADD8E6FFu}, {"purple", 0x800080FFu}, {"yellow", 0xFFFF00FFu},  {"lime", 0x00FF00FFu},
    {"fuchsia", 0xFF00FFFFu},  {"white", 0xFFFFFFFFu},  {"silver", 0xC0C0C0FFu},  {"grey", 0x808080FFu},
    {"black", 0x000000FFu},    {"orange", 0xFFA500FFu}, {"brown", 0xA52A2AFFu},   {"maroon", 0x800000FFu},
    {"green", 0x008000FFu},    {"olive", 0x808000FFu},  {"navy", 0x000080FFu},    {"teal", 0x008080FFu},
    {"aqua", 0x00FFFFFFu},     {"magenta", 0xFF00FFFFu},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char can hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Color> ColorUtility::TryParseHtmlString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] != '#') {
        for (const auto& [name, rgba] : kNamed) {
            if (EqualsIgnoreCase(name, text)) return FromBytes(rgba);
        }
        return std::nullopt;
    }
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    // With at most eight digits of four bits each, the value below cannot overflow 32 bits.
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (n == 3 || n == 4) {
        // Each short digit stands for a doubled one: #f80 is #ff8800.
        std::uint32_t wide = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Takes digits from the left: for f80 the shifts are 8, 4 and 0, and wide grows 0xFF,
            // 0xFF88, 0xFF8800.
            const std::uint32_t digit = (value >> (4 * (n - 1 - i))) & 0xFu;
            wide = (wide << 8) | (digit << 4) | digit;
        }
        value = wide;
    }
    // Forms without alpha get an opaque low byte: 0xFF8800 becomes 0xFF8800FF.
    if (n == 3 || n == 6) value = (value << 8) | 0xFFu;
    return FromBytes(value);
}

std::string ColorUtility::ToHtmlStringRGBA(const Color& color) {
    const auto byte = [](float channel) {
        // NaN and both infinities become 0, so positive infinity gives 00, not FF. A channel of
        // 0.5 is 127.5, rounded to 128 and written as 80.
        return static_cast<unsigned>(std::lround(math::Clamp01(std::isfinite(channel) ? channel : 0.f) * 255.f));
    };
    return fmt::format("{:02X}{:02X}{:02X}{:02X}", byte(color.r), byte(color.g), byte(color.b), byte(color.a));
}

}  // namespace engine
