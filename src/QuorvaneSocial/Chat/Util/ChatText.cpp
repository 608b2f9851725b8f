#include "QuorvaneSocial/Chat/Util/ChatText.h"

#include <cstddef>
#include <utility>

namespace ChatText {

namespace {

// The code points of a UTF-8 text one by one; a byte that starts no valid sequence is
// taken as the code point of its own value, so any text has an order.
class CodePoints {
public:
    explicit CodePoints(const std::string& text) : text_(text) {}
    bool Done() const { return at_ >= text_.size(); }
    char32_t Next() {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byte(at_);
        std::size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length <= 1 || at_ + length > text_.size()) {
            ++at_;
            return lead;
        }
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(at_ + k) & 0xC0) != 0x80) {
                ++at_;
                return lead;
            }
            code = (code << 6) | (byte(at_ + k) & 0x3F);
        }
        at_ += length;
        return code;
    }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

// The UTF-16 code units of a code point: one, or a surrogate pair.
std::pair<char32_t, char32_t> Units(char32_t code) {
    if (code < 0x10000) return {code, 0};
    const char32_t v = code - 0x10000;
    return {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)};
}

bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool OrdinalLess(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && b;
    CodePoints left(*a);
    CodePoints right(*b);
    while (!left.Done() && !right.Done()) {
        const char32_t x = left.Next();
        const char32_t y = right.Next();
        if (x == y) continue;
        const auto ux = Units(x);
        const auto uy = Units(y);
        if (ux.first != uy.first) return ux.first < uy.first;
        // Two characters above U+FFFF with the same high surrogate.
        return ux.second < uy.second;
    }
    return left.Done() && !right.Done();
}

bool IsNullOrWhiteSpace(const std::optional<std::string>& text) {
    if (!text) return true;
    CodePoints points(*text);
    while (!points.Done()) {
        if (!IsWhiteSpace(points.Next())) return false;
    }
    return true;
}

}  // namespace ChatText
