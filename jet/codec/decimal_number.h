// An exact decimal number, for taking Currency and Numeric values from text
// and other number kinds without going through binary floating point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet {

// value = (negative ? -1 : 1) * magnitude * 10^-scale
struct DecimalNumber {
    bool negative = false;
    Uint128 magnitude = 0;
    int scale = 0;
};

// "12", "-0.50", "+3.", ".25", "1.5e3", with ASCII spaces around it. Nothing
// when the text is not wholly a number or its digits overflow 128 bits.
std::optional<DecimalNumber> parseDecimal(std::string_view text);

// The same value at `scale` decimals. Nothing when that would drop a non-zero
// digit (unless `round`, which rounds half away from zero) or overflow.
std::optional<DecimalNumber> rescale(const DecimalNumber& number, int scale, bool round);

// Plain decimal text: "-12.50".
std::string formatDecimal(const DecimalNumber& number);

// The number of decimal digits of a magnitude (1 for zero).
int decimalDigits(Uint128 magnitude);

}  // namespace jet
