#pragma once

#include <cstdint>
#include <string>

// Conversions and labels shared by everything that shows or moves money.
//
// Balances and prices are floats in stored preferences, but the economy counts whole
// units; a float outside the integer range (or not a number) must never reach an
// integer conversion unchecked, so these saturate instead.

// Toward zero, clamped to the 32-bit range; NaN is 0.
std::int32_t TruncateToInt32(double value);
// Toward zero, clamped to the 64-bit range; NaN is 0.
std::int64_t TruncateToInt64(double value);
// Rounded to a whole number, halves away from zero, without a decimal point: 505.75
// reads "506", 0.5 reads "1", and a value that rounds to zero reads "0", never "-0".
std::string FormatWhole(double value);
// A price or an amount as the buttons and the floating texts show it: "226 $". Prices
// are floats, and a float reads as the shortest decimal that gives it back, so the
// price cap 1e14 shows as 100000000000000 and not as the 100000000376832 it holds.
std::string FormatMoney(float value);
