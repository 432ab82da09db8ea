/*
 * Converts between the engine's field values and what bound text boxes and check boxes show and
 * write back. fieldText and fieldFlag read a jet::Value through a std::visit visitor with one case
 * per alternative, handing currency, numeric, date, GUID and floating values to the local helpers.
 * valueFromText and valueFromFlag go the other way and pick the value's type from the column type.
 * Only Boolean text is parsed here; other non-text columns get the trimmed text as a string for
 * the engine to convert.
 */
#include "platform/field_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace platform {

namespace {

template <typename Float>
QString shortestText(Float number) {
    // NaN and the infinities show as an empty box.
    if (!std::isfinite(number)) return {};
    char buffer[64];
    // to_chars with no format writes the shortest text that reads back to the same value; 64 chars
    // is room for any double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

// Digits of a magnitude with `scale` of them after the point, trailing zeros
// of the fraction and a bare point left out.
QString scaledText(bool negative, jet::Uint128 magnitude, int scale) {
    std::string digits;
    // Builds the decimal digits from the lowest up; do-while so that a zero magnitude still yields
    // "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    const auto pointAt = static_cast<std::size_t>(scale);
    // Pads with zeros so at least one digit stands before the point: magnitude 5 with scale 4
    // becomes "00005", which splits into "0" and "0005" and ends as "0.0005".
    if (digits.size() <= pointAt) digits.insert(0, pointAt - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - pointAt);
    // With scale 0 the fraction is empty and the whole number stands alone; magnitude 12500 with
    // scale 4 splits into "1" and "2500", which trims to "1.25".
    std::string fraction = digits.substr(digits.size() - pointAt);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    // A negative value that rounds to all zeros prints "0", never "-0".
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero) text.insert(0, "-");
    return QString::fromStdString(text);
}

QString currencyText(jet::Currency value) {
    const bool negative = value.tenThousandths < 0;
    // Through unsigned arithmetic so that the most negative amount has a magnitude.
    const auto raw = static_cast<std::uint64_t>(value.tenThousandths);
    // Two's complement negation in 64 bits: -12500 gives 12500 and so "-1.25", and the most
    // negative value gives 2^63 with no overflow.
    const std::uint64_t magnitude = negative ? ~raw + 1 : raw;
    return scaledText(negative, magnitude, 4);
}

// Days since 1899-12-30 to a calendar date, counted in 400-year eras.
void civilDate(std::int64_t daysSince1899, int& year, int& month, int& day) {
    const std::int64_t days = daysSince1899 - 25569 + 719468;  // from 0000-03-01
    // Floor division for negative days, since / truncates toward zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    // Traced for day 0: days 693899, era 4, dayOfEra 109511, yearOfEra 299, dayOfYear 304,
    // shiftedMonth 9, so day 30, month 12, year 1899.
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Months are counted from March, so January and February belong to the next year, which the
    // year line adds back.
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The form the engine reads back: the date alone when there is no time of day.
QString dateText(jet::DateTime value) {
    // Beyond the years 100 to 9999 Access holds no date; show the raw number.
    if (!std::isfinite(value.days) || std::fabs(value.days) > 3.0e6) {
        return shortestText(value.days);
    }
    // trunc and fabs keep the time of day positive on either side of day 0: -1.25 is day -1
    // (1899-12-29) at 06:00:00.
    const double whole = std::trunc(value.days);
    long long seconds = std::llround(std::fabs(value.days - whole) * 86400.0);
    // A fraction that rounds up to a full day is held at 23:59:59, so the date never needs a
    // carry.
    if (seconds >= 86400) seconds = 86399;
    int year = 0;
    int month = 0;
    int day = 0;
    civilDate(static_cast<std::int64_t>(whole), year, month, day);
    char buffer[48];
    // Exact midnight shows the date alone, so 2.0 and 2.5 read as "1900-01-01" and "1900-01-01
    // 12:00:00".
    if (seconds == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02lld:%02lld:%02lld", year, month,
                      day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return QString::fromLatin1(buffer);
}

QString guidText(const jet::Guid& guid) {
    const auto& b = guid.bytes;
    char buffer[48];
    // The first three groups print their bytes in reverse order and the last eight bytes in stored
    // order.
    std::snprintf(buffer, sizeof buffer,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return QString::fromLatin1(buffer);
}

// Number columns are the ones that valueFromFlag gives -1 for ticked.
bool isNumberColumn(jet::ColumnType type) {
    switch (type) {
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
        case jet::ColumnType::Currency:
        case jet::ColumnType::Single:
        case jet::ColumnType::Double:
        case jet::ColumnType::Numeric:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isBindable(const jet::Column& column) {
    return column.type != jet::ColumnType::Binary && column.type != jet::ColumnType::Ole;
}

QString fieldText(const jet::Value& value) {
    struct Visitor {
        // NULL and binary values both show as an empty box.
        QString operator()(const jet::Null&) const { return {}; }
        QString operator()(bool flag) const {
            return flag ? QStringLiteral("True") : QStringLiteral("False");
        }
        QString operator()(std::uint8_t n) const { return QString::number(n); }
        QString operator()(std::int16_t n) const { return QString::number(n); }
        QString operator()(std::int32_t n) const { return QString::number(n); }
        QString operator()(jet::Currency c) const { return currencyText(c); }
        QString operator()(float f) const { return shortestText(f); }
        QString operator()(double d) const { return shortestText(d); }
        QString operator()(jet::DateTime d) const { return dateText(d); }
        QString operator()(const jet::Guid& g) const { return guidText(g); }
        QString operator()(const jet::Numeric& n) const {
            return scaledText(n.negative, n.magnitude, n.scale);
        }
        QString operator()(const std::string& s) const { return QString::fromStdString(s); }
        QString operator()(const jet::Bytes&) const { return {}; }
    };
    return std::visit(Visitor{}, value);
}

int fieldFlag(const jet::Value& value) {
    struct Visitor {
        // A GUID never ticks a box; a string ticks it for "True" or "Yes" in any case, or for a
        // nonzero number, so " -1 " ticks and "No" does not.
        bool operator()(const jet::Null&) const { return false; }
        bool operator()(bool flag) const { return flag; }
        bool operator()(std::uint8_t n) const { return n != 0; }
        bool operator()(std::int16_t n) const { return n != 0; }
        bool operator()(std::int32_t n) const { return n != 0; }
        bool operator()(jet::Currency c) const { return c.tenThousandths != 0; }
        bool operator()(float f) const { return f != 0.0F; }
        bool operator()(double d) const { return d != 0.0; }
        bool operator()(jet::DateTime d) const { return d.days != 0.0; }
        bool operator()(const jet::Guid&) const { return false; }
        bool operator()(const jet::Numeric& n) const { return n.magnitude != 0; }
        bool operator()(const std::string& s) const {
            const QString text = QString::fromStdString(s).trimmed();
            if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
            if (text.compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0) return true;
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            return isNumber && number != 0.0;
        }
        bool operator()(const jet::Bytes&) const { return false; }
    };
    return std::visit(Visitor{}, value) ? 1 : 0;
}

// Text and Memo keep exactly what was typed, spaces included; other column types are trimmed
// first.
jet::Result<jet::Value> valueFromText(const jet::Column& column, const QString& text) {
    // An empty box holds no value, also for a Text column: NULL, never "",
    // which a field that allows no empty string would refuse. Intended.
    if (text.isEmpty()) return jet::Value(jet::Null{});
    if (column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo) {
        return jet::Value(text.toStdString());
    }
    // Spaces round a number or date are no part of it.
    const QString trimmed = text.trimmed();
    // A box of spaces only is NULL for a non-text column, like an empty one.
    if (trimmed.isEmpty()) return jet::Value(jet::Null{});
    if (column.type == jet::ColumnType::Boolean) {
        for (const char* yes : {"True", "Yes", "-1", "1"}) {
            if (trimmed.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) {
                return jet::Value(true);
            }
        }
        for (const char* no : {"False", "No", "0"}) {
            if (trimmed.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) {
                return jet::Value(false);
            }
        }
        // Any other text for a Yes/No column is refused with the column's name and the trimmed
        // text.
        return jet::Status::invalidArgument("column \"" + column.name + "\": \"" +
                                            trimmed.toStdString() + "\" is neither True nor False");
    }
    return jet::Value(trimmed.toStdString());
}

jet::Value valueFromFlag(const jet::Column& column, int value) {
    // Any nonzero int counts as ticked.
    const bool ticked = value != 0;
    if (column.type == jet::ColumnType::Boolean) return ticked;
    // A Byte holds no -1; 1 is the nearest true value it can keep.
    if (column.type == jet::ColumnType::Byte) return static_cast<std::uint8_t>(ticked ? 1 : 0);
    if (isNumberColumn(column.type) || column.type == jet::ColumnType::Text ||
        column.type == jet::ColumnType::Memo) {
        return static_cast<std::int32_t>(ticked ? -1 : 0);
    }
    // Columns of other types, such as dates, are given a plain bool.
    return ticked;
}

}  // namespace platform
