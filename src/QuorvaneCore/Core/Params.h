#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parameters of one analytics event: at most MaxParameterCount text, integer and
// real entries each, in insertion order, plus one free text. Writing a key that is
// already there replaces its value in place, whatever the count.
//
// Set takes exactly a text, a 32-bit integer or a real number. Anything else (a
// bool, a char, a 64-bit or unsigned integer, a null pointer literal) does not
// compile, so that a value can never slip into the wrong kind of slot.
class Params {
public:
    static constexpr std::size_t MaxParameterCount = 8;

    std::vector<std::pair<std::string, std::string>> stringVals;
    std::vector<std::pair<std::string, std::int32_t>> intVals;
    std::vector<std::pair<std::string, double>> doubleVals;
    std::optional<std::string> customData;

    static Params New() { return Params(); }

    Params& Set(std::string_view key, const char* value);
    Params& Set(std::string_view key, char* value) { return Set(key, static_cast<const char*>(value)); }
    Params& Set(std::string_view key, std::string_view value);
    Params& Set(std::string_view key, const std::string& value);
    Params& Set(std::string_view key, std::int32_t value);
    Params& Set(std::string_view key, double value);
    // A float widens to a double without loss.
    Params& Set(std::string_view key, float value) { return Set(key, static_cast<double>(value)); }
    template <typename T>
    Params& Set(std::string_view key, T value) = delete;

    Params& CustomString(std::string text);

    // "key: value" for every text, then integer, then real entry, joined with ", ",
    // then "customData: ..." when there is custom data; "no parameters" when empty.
    std::string ToString() const;
};
