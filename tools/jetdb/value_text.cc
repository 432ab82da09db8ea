#include "tools/jetdb/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace jetdb {

namespace {

template <typename Float>
std::optional<std::string> formatShortest(Float value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[64];
    // Without a format argument, to_chars picks the shortest text that reads
    // back to exactly the same value.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::nullopt;
    return std::string(buffer, end);
}

// Writes the decimal digits of a magnitude, with `scale` of them after the point.
std::string formatScaled(bool negative, jet::Uint128 magnitude, unsigned scale) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
    // Zero has no sign: -0.00 and 0.00 are the same amount.
    bool isZero = digits.find_first_not_of("0.") == std::string::npos;
    if (negative && !isZero) digits.insert(0, 1, '-');
    return digits;
}

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day counted from 1970-01-01, computed in
// 400-year eras (146,097 days each) so that no table of months is needed.
CivilDate civilFromUnixDays(int64_t days) {
    days += 719468;  // count from 0000-03-01 instead
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
    const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Day numbers of 0100-01-01 and 9999-12-31 counted from 1899-12-30.
constexpr int64_t kFirstAccessDay = -657434;
constexpr int64_t kLastAccessDay = 2958465;
constexpr int64_t kUnixDaysOfJetEpoch = -25569;  // 1899-12-30
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

std::optional<std::string> formatSingle(float value) {
    return formatShortest(value);
}

std::optional<std::string> formatDouble(double value) {
    return formatShortest(value);
}

std::string formatCurrency(jet::Currency value) {
    const bool negative = value.tenThousandths < 0;
    // Through unsigned, so that the most negative amount has a magnitude too.
    uint64_t magnitude = static_cast<uint64_t>(value.tenThousandths);
    if (negative) magnitude = ~magnitude + 1;
    return formatScaled(negative, magnitude, 4);
}

std::string formatNumeric(const jet::Numeric& value) {
    return formatScaled(value.negative, value.magnitude, value.scale);
}

std::optional<std::string> formatDateTime(jet::DateTime value) {
    const double days = value.days;
    if (!std::isfinite(days)) return std::nullopt;
    const double wholeDays = std::trunc(days);
    if (wholeDays < static_cast<double>(kFirstAccessDay) ||
        wholeDays > static_cast<double>(kLastAccessDay)) {
        return std::nullopt;
    }
    auto day = static_cast<int64_t>(wholeDays);
    // The fraction is the time of day on either side of the epoch.
    const double fraction = std::fabs(days - wholeDays);
    int64_t seconds = std::llround(fraction * static_cast<double>(kSecondsPerDay));
    if (seconds >= kSecondsPerDay) {  // 23:59:59.5 and later round into the next day
        seconds -= kSecondsPerDay;
        ++day;
        if (day > kLastAccessDay) return std::nullopt;
    }
    const CivilDate date = civilFromUnixDays(day + kUnixDaysOfJetEpoch);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return std::string(buffer);
}

std::string formatGuid(const jet::Guid& value) {
    const auto& b = value.bytes;
    // Data1, Data2 and Data3 are stored little-endian, Data4 as written.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return std::string(buffer);
}

}  // namespace jetdb
