/*
 * Turns floating-point amounts into saturated integers and into whole-number text. Both truncating
 * functions share one template, and FormatMoney hands its re-read decimal to FormatWhole for the
 * rounding.
 */
#include "Scripts/Money.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace {

template <typename Int>
Int Saturate(double value) {
    // NaN makes both range comparisons below false, so without this test it would reach the cast,
    // whose result is undefined for it.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // The upper limit as a double is 2^31 or 2^63 exactly, one above the largest value.
    if (t >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (t <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(t);
}

}  // namespace

std::int32_t TruncateToInt32(double value) { return Saturate<std::int32_t>(value); }

std::int64_t TruncateToInt64(double value) { return Saturate<std::int64_t>(value); }

std::string FormatWhole(double value) {
    const double rounded = std::round(value);
    // std::round(-0.4) gives -0.0, which equals 0 here but would print with its sign.
    if (rounded == 0) return "0";
    return fmt::format("{:.0f}", rounded);
}

std::string FormatMoney(float value) {
    const std::string shortest = fmt::format("{}", value);
    double decimal = value;
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), decimal);
    return FormatWhole(decimal) + " $";
}
