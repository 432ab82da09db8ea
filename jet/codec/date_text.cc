/*
 * Turns "YYYY-MM-DD", optionally followed by a space or 'T' and "HH:MM" or "HH:MM:SS", into a Jet
 * date: days since 1899-12-30 plus the fraction of a day. Every field must have exactly its digit
 * count and the whole text must be used, otherwise the result is nullopt.
 */
#include "jet/codec/date_text.h"

#include <cstdint>

namespace jet {

namespace {

// Needs exactly `digits` characters from pos, all ASCII digits; pos only moves on success, and pos
// must not exceed the text's size.
bool readNumber(std::string_view text, std::size_t& pos, std::size_t digits, int& value) {
    if (text.size() - pos < digits) return false;
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += digits;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char wanted) {
    if (pos >= text.size() || text[pos] != wanted) return false;
    ++pos;
    return true;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, counted
// in 400-year eras from a year that starts in March.
int64_t unixDaysFromCivil(int year, int month, int day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr int64_t kUnixDaysOfJetEpoch = -25569;  // 1899-12-30

}  // namespace

std::optional<double> parseDateTimeText(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(text, pos, 4, year) || !expect(text, pos, '-') ||
        !readNumber(text, pos, 2, month) || !expect(text, pos, '-') ||
        !readNumber(text, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos < text.size()) {
        // Text after the date must start a time; a trailing space with nothing after it fails at
        // the hour.
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        ++pos;
        if (!readNumber(text, pos, 2, hour) || !expect(text, pos, ':') ||
            !readNumber(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (pos < text.size() && (!expect(text, pos, ':') || !readNumber(text, pos, 2, second))) {
            return std::nullopt;
        }
        if (pos != text.size()) return std::nullopt;
    }
    // Years below 100 are refused. Days are checked per month, so 1900-02-29 fails (1900 is no
    // leap year) and 2000-02-29 passes.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const int64_t dayNumber = unixDaysFromCivil(year, month, day) - kUnixDaysOfJetEpoch;
    const double timeOfDay = (hour * 3600 + minute * 60 + second) / 86400.0;
    const auto days = static_cast<double>(dayNumber);
    // Before the epoch the time is subtracted: 1899-12-29 06:00 gives day -1 and time 0.25, so
    // -1.25. The fraction keeps its size and takes the day's sign. 1900-01-01 12:00 gives 2 + 0.5
    // = 2.5.
    return dayNumber >= 0 ? days + timeOfDay : days - timeOfDay;
}

}  // namespace jet
