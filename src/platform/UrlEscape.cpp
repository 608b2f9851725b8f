/*
 * Percent-encodes text byte by byte through one loop shared by both forms; a path segment that is
 * a dot segment bypasses it.
 */
#include "platform/UrlEscape.h"

namespace platform {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void AppendEncoded(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    // High half first: 0xC3 gives indexes 12 and 3, so "%C3".
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            AppendEncoded(out, c);
        }
    }
    return out;
}

}  // namespace

std::string EscapePathSegment(std::string_view text) {
    // The whole segment must match; "..." and "a.b" keep their dots.
    if (text == "." || text == "..") {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) AppendEncoded(out, '.');
        return out;
    }
    return Escape(text);
}

std::string EscapeQueryValue(std::string_view text) { return Escape(text); }

}  // namespace platform
