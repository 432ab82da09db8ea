/*
 * Reads decimal text exactly into a sign, a 128-bit magnitude and a power-of-ten scale, moves that
 * number to another scale with optional rounding, and writes it back as plain text. Every digit
 * goes through multiplyAdd, which refuses overflow, and a negative scale left by an exponent is
 * rescaled to zero, so a parsed number never has a negative scale.
 */
#include "jet/codec/decimal_number.h"

#include <algorithm>
#include <limits>

namespace jet {

namespace {

constexpr Uint128 kMaxMagnitude = ~Uint128{0};
// More decimals than any value this engine stores could need.
constexpr int kScaleLimit = 80;

// Computes value * factor + addend, or returns false with value unchanged when the result would
// pass 128 bits; the bound is checked by division before multiplying, so nothing wraps.
bool multiplyAdd(Uint128& value, unsigned factor, unsigned addend) {
    if (value > (kMaxMagnitude - addend) / factor) return false;
    value = value * factor + addend;
    return true;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<DecimalNumber> parseDecimal(std::string_view text) {
    text = trimSpaces(text);
    DecimalNumber number;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        number.negative = text[pos] == '-';
        ++pos;
    }
    std::size_t digits = 0;
    bool seenPoint = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        // Only the first point is taken; a second one ends the digit loop and then fails the
        // whole-text check below, so "1.2.3" gives nothing.
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        ++digits;
        // Leading zeros and zeros after the point never overflow.
        if (!multiplyAdd(number.magnitude, 10, static_cast<unsigned>(c - '0'))) return std::nullopt;
        if (seenPoint) ++number.scale;
        if (number.scale > kScaleLimit) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        int exponent = 0;
        std::size_t exponentDigits = 0;
        for (; pos < text.size() && isDigit(text[pos]); ++pos, ++exponentDigits) {
            exponent = exponent * 10 + (text[pos] - '0');
            if (exponent > kScaleLimit) return std::nullopt;
        }
        if (exponentDigits == 0) return std::nullopt;
        // A positive exponent lowers the scale: "1.5e3" reads as magnitude 15 at scale 1, then
        // scale -2, which rescale turns into magnitude 1500 at scale 0.
        number.scale += negativeExponent ? exponent : -exponent;
        if (number.scale > kScaleLimit) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    if (number.scale < 0) return rescale(number, 0, false);
    return number;
}

// Each step up multiplies the magnitude by 10; each step down drops its last digit, failing on a
// non-zero one unless round, and rounding adds one when the last digit dropped is 5 or more: 25 at
// scale 1 goes to 3 at scale 0.
std::optional<DecimalNumber> rescale(const DecimalNumber& number, int scale, bool round) {
    DecimalNumber result = number;
    while (result.scale < scale) {
        if (!multiplyAdd(result.magnitude, 10, 0)) return std::nullopt;
        ++result.scale;
    }
    while (result.scale > scale) {
        const auto lastDigit = static_cast<unsigned>(result.magnitude % 10);
        result.magnitude /= 10;
        --result.scale;
        if (lastDigit == 0) continue;
        if (!round) return std::nullopt;
        // Only the first dropped digit decides; the others are below it.
        if (result.scale == scale && lastDigit >= 5) {
            if (!multiplyAdd(result.magnitude, 1, 1)) return std::nullopt;
        }
    }
    return result;
}

std::string formatDecimal(const DecimalNumber& number) {
    std::string digits;
    Uint128 rest = number.magnitude;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest != 0);
    const auto scale = static_cast<std::size_t>(std::max(number.scale, 0));
    while (digits.size() <= scale) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (scale > 0) digits.insert(digits.end() - static_cast<std::ptrdiff_t>(scale), '.');
    if (number.negative && number.magnitude != 0) digits.insert(digits.begin(), '-');
    return digits;
}

int decimalDigits(Uint128 magnitude) {
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace jet
