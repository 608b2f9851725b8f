#include "engine/Parse.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace engine {

namespace {

// White space of the number scanners: the runtime these texts come from accepts
// only these around numbers, so a no-break space next to a number is a failure.
bool IsAsciiWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimAscii(std::string_view text) {
    while (!text.empty() && IsAsciiWhite(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiWhite(text.back())) text.remove_suffix(1);
    return text;
}

// Decodes one UTF-8 sequence at the start of the text; 0 bytes when it is not a
// well-formed sequence.
std::size_t DecodeUtf8(std::string_view text, char32_t& out) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (text.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    out = cp;
    return len;
}

// Length of the white-space character (or NUL, when allowed) at the start; 0 when none.
std::size_t LeadingSpaceLength(std::string_view text, bool nulToo) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(text, cp);
    if (len == 0) return 0;
    if (IsWhiteSpace(cp) || (nulToo && cp == 0)) return len;
    return 0;
}

// Length of the white-space character (or NUL) at the end; 0 when none.
std::size_t TrailingSpaceLength(std::string_view text, bool nulToo) {
    // A UTF-8 sequence is at most 4 bytes: find the lead byte of the last one.
    for (std::size_t len = 1; len <= 4 && len <= text.size(); ++len) {
        const auto b = static_cast<unsigned char>(text[text.size() - len]);
        if ((b & 0xC0) == 0x80) continue;
        char32_t cp = 0;
        if (DecodeUtf8(text.substr(text.size() - len), cp) != len) return 0;
        return (IsWhiteSpace(cp) || (nulToo && cp == 0)) ? len : 0;
    }
    return 0;
}

std::string_view TrimUnicode(std::string_view text, bool nulToo) {
    for (std::size_t n; (n = LeadingSpaceLength(text, nulToo)) != 0;) text.remove_prefix(n);
    for (std::size_t n; (n = TrailingSpaceLength(text, nulToo)) != 0;) text.remove_suffix(n);
    return text;
}

template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    text = TrimAscii(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
    }
    // Accumulate as a negative number so the most negative value fits.
    T value = 0;
    for (char c : text) {
        const T digit = static_cast<T>(c - '0');
        if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 - digit);
    }
    if (!negative) {
        if (value == std::numeric_limits<T>::min()) return std::nullopt;
        value = static_cast<T>(-value);
    }
    return value;
}

// What the number scanner found: value = sign × 0.digits × 10^scale.
struct ScannedNumber {
    bool negative = false;
    std::string digits;  // significant digits, without leading zeros
    std::int64_t scale = 0;
};

constexpr std::string_view kCurrencySymbol = "\xC2\xA4";  // ¤, the invariant culture's

std::optional<ScannedNumber> ScanAnyNumber(std::string_view text) {
    ScannedNumber number;
    std::size_t p = 0;
    const std::size_t n = text.size();
    bool signSeen = false;
    bool parens = false;
    bool currencySeen = false;
    bool currencyAvailable = true;
    auto at = [&](std::size_t i) { return i < n ? text[i] : '\0'; };
    auto matchCurrency = [&](std::size_t i) { return currencyAvailable && text.substr(i).starts_with(kCurrencySymbol); };

    // Leading part: white space, one sign or an opening parenthesis, one currency
    // symbol. Once a sign is seen white space may follow it only after a currency symbol.
    while (p < n) {
        const char c = text[p];
        if (IsAsciiWhite(c) && !(signSeen && !currencySeen)) {
            ++p;
        } else if (!signSeen && (c == '+' || c == '-')) {
            signSeen = true;
            number.negative = c == '-';
            ++p;
        } else if (!signSeen && c == '(') {
            signSeen = true;
            parens = true;
            number.negative = true;
            ++p;
        } else if (matchCurrency(p)) {
            currencySeen = true;
            currencyAvailable = false;
            p += kCurrencySymbol.size();
        } else {
            break;
        }
    }

    bool anyDigit = false;
    bool nonZero = false;
    bool decimal = false;
    while (p < n) {
        const char c = text[p];
        if (IsDigit(c)) {
            anyDigit = true;
            if (c != '0' || nonZero) {
                number.digits.push_back(c);
                if (!decimal) ++number.scale;
                nonZero = true;
            } else if (decimal) {
                --number.scale;
            }
        } else if (c == '.' && !decimal) {
            decimal = true;
        } else if (c == ',' && anyDigit && !decimal) {
            // thousands separator: carries no value and no grouping rule
        } else {
            break;
        }
        ++p;
    }
    if (!anyDigit) return std::nullopt;

    if ((at(p) == 'e' || at(p) == 'E')) {
        const std::size_t mark = p;
        ++p;
        bool negativeExponent = false;
        if (at(p) == '+' || at(p) == '-') {
            negativeExponent = at(p) == '-';
            ++p;
        }
        if (IsDigit(at(p))) {
            std::int64_t exponent = 0;
            while (IsDigit(at(p))) {
                // Anything past a thousand already over- or underflows every type.
                if (exponent <= 1000) exponent = exponent * 10 + (at(p) - '0');
                ++p;
            }
            if (exponent > 1000) exponent = 9999;
            number.scale += negativeExponent ? -exponent : exponent;
        } else {
            p = mark;  // a lone "e" is not an exponent; the trailing part then rejects it
        }
    }

    // Trailing part: white space, a sign when none was given before, the closing
    // parenthesis, the currency symbol when it was not used before.
    while (p < n) {
        const char c = text[p];
        if (IsAsciiWhite(c)) {
            ++p;
        } else if (!signSeen && (c == '+' || c == '-')) {
            signSeen = true;
            number.negative = c == '-';
            ++p;
        } else if (c == ')' && parens) {
            parens = false;
            ++p;
        } else if (matchCurrency(p)) {
            currencyAvailable = false;
            p += kCurrencySymbol.size();
        } else {
            break;
        }
    }
    if (p != n || parens) return std::nullopt;
    return number;
}

template <typename T>
std::optional<T> ParseSymbol(std::string_view text) {
    text = TrimAscii(text);
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (EqualsIgnoreCase(body, "Infinity")) {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    if (EqualsIgnoreCase(body, "NaN")) return std::numeric_limits<T>::quiet_NaN();
    return std::nullopt;
}

template <typename T>
std::optional<T> ParseFloating(std::string_view text) {
    const std::optional<ScannedNumber> scanned = ScanAnyNumber(text);
    if (!scanned) return ParseSymbol<T>(text);
    const T zero = scanned->negative ? -T(0) : T(0);
    if (scanned->digits.empty()) return zero;

    std::string normal = "0.";
    normal += scanned->digits;
    normal += 'e';
    normal += std::to_string(scanned->scale);
    T value{};
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // 0.d × 10^scale is at least 1 for a positive scale, so only then can it overflow.
        if (scanned->scale > 0) {
            return scanned->negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        }
        return zero;
    }
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) return std::nullopt;
    return scanned->negative ? -value : value;
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view text) { return TrimUnicode(text, false); }

bool IsBlank(std::string_view text) { return TrimWhiteSpace(text).empty(); }

std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }

std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::optional<bool> ParseBool(std::string_view text) {
    text = TrimUnicode(text, true);
    if (EqualsIgnoreCase(text, "True")) return true;
    if (EqualsIgnoreCase(text, "False")) return false;
    return std::nullopt;
}

std::optional<double> ParseDouble(std::string_view text) { return ParseFloating<double>(text); }

std::optional<float> ParseFloat(std::string_view text) { return ParseFloating<float>(text); }

}  // namespace engine
