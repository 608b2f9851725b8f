#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Number and boolean parsing that never looks at the process locale: remote
// configuration and small files are written with "." as the decimal point and ","
// as the thousands separator whatever language the device runs in, so every parse
// here is a hand-written scanner feeding std::from_chars.

// True for the characters treated as white space by ParseBool and TrimWhiteSpace:
// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool IsWhiteSpace(char32_t c);

// The text without the white space (as IsWhiteSpace defines it, UTF-8 encoded) at
// either end. Bytes that are not valid UTF-8 are never trimmed.
std::string_view TrimWhiteSpace(std::string_view text);

// True when the text is empty or holds white space only.
bool IsBlank(std::string_view text);

// Integer style: optional ASCII white space (tab, line feed, vertical tab, form
// feed, carriage return, blank) around, an optional leading "+" or "-", then ASCII
// digits only. A value outside the type's range is a failure, not a clamp.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

// "True" or "False" in any letter case, with white space and NUL characters
// allowed around.
std::optional<bool> ParseBool(std::string_view text);

// Any number style of the invariant culture: ASCII white space around; a sign
// either before the number (before or after a currency symbol) or after it, or
// parentheses for a negative number; "." as the decimal point; "," thousands
// separators anywhere between the first digit and the decimal point; an exponent
// ("e" or "E", optional sign, digits); the currency symbol "¤" once, before or after.
// Also the symbols "Infinity", "+Infinity", "-Infinity", "NaN", "+NaN" and "-NaN" in
// any letter case.
// A value too large for the type becomes ±infinity and one too small ±0, the way
// IEEE parsing does; the conversion is correctly rounded for each type (a float is
// not rounded through a double).
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

}  // namespace engine
