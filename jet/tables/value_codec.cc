/*
 * Converts between a column's stored bytes and a Value, in both directions. decodeField and
 * decodeFieldInto check the size of fixed-size types, then read little-endian numbers, GUID bytes,
 * Numeric sign and magnitude, or text in the version's encoding. Memo and OLE fields are refused
 * there; their gathered data goes through decodeLongValue. encodeField and encodeFieldInto take a
 * Value of a kind the column accepts and convert it through exact decimals (asDecimal, rescale) or
 * doubles. They check range, scale, precision and length, then produce the row's bytes, padding
 * fixed-length text and binary to the column length. A bad caller value is InvalidArgument naming
 * the column; a stored value of the wrong size is Corruption.
 */
#include "jet/tables/value_codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "jet/codec/date_text.h"
#include "jet/codec/decimal_number.h"
#include "jet/codec/text_codec.h"
#include "jet/codec/utf8.h"
#include "jet/tables/long_value.h"
#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {

namespace {

// One sign byte followed by a 16-byte magnitude.
constexpr std::size_t kNumericSize = 17;
constexpr uint8_t kNumericNegative = 0x80;
// Used in place of a column precision outside 1..28.
constexpr int kMaxNumericPrecision = 28;
// Access compresses a memo only up to this many characters.
constexpr std::size_t kMaxCompressedMemoChars = 1024;
constexpr std::size_t kMessageQuoteLimit = 40;

Status refuse(const Column& column, const std::string& why) {
    return Status::invalidArgument(columnLabel(column) + ": " + why);
}

// Bytes a value of the type takes in a row; 0 for the variable-length types.
std::size_t storedSize(ColumnType type) {
    switch (type) {
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
            return 4;
        case ColumnType::Currency:
            return 8;
        case ColumnType::Single:
            return 4;
        case ColumnType::Double:
            return 8;
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return kNumericSize;
        default:
            return 0;
    }
}

// Builds the integer from the last byte down to byte 0, so byte 0 ends up least significant;
// bit_cast then gives float and double their IEEE bits. Example: bytes 01 02 read as int16_t give
// 0x0201 = 513. The span must hold sizeof(T) bytes, which decodeFieldInto has checked.
template <typename T>
T loadLittleEndian(std::span<const uint8_t> bytes) {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
    Bits bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<Bits>((bits << 8) | bytes[i]);
    return std::bit_cast<T>(bits);
}

// The inverse of loadLittleEndian: the least significant byte is written first.
template <typename T>
std::vector<uint8_t> storeLittleEndian(T value) {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t,
                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
    auto bits = std::bit_cast<Bits>(value);
    std::vector<uint8_t> out(sizeof(T));
    for (auto& byte : out) {
        byte = static_cast<uint8_t>(bits & 0xFF);
        bits = static_cast<Bits>(bits >> 8);
    }
    return out;
}

// Sign byte, then the 128-bit magnitude as four u32 words, most significant first.
Numeric decodeNumeric(const Column& column, std::span<const uint8_t> bytes) {
    Numeric value;
    value.negative = (bytes[0] & kNumericNegative) != 0;
    for (std::size_t word = 0; word < 4; ++word) {
        value.magnitude = (value.magnitude << 32) | loadU32(bytes, 1 + 4 * word);
    }
    value.precision = column.precision;
    value.scale = column.scale;
    return value;
}

// A negative zero is stored with the sign bit clear, so zero has a single encoding.
std::vector<uint8_t> encodeNumeric(bool negative, Uint128 magnitude) {
    std::vector<uint8_t> out(kNumericSize, 0);
    out[0] = negative && magnitude != 0 ? kNumericNegative : 0;
    for (std::size_t word = 0; word < 4; ++word) {
        // Word 0 takes bits 96..127 of the magnitude, and each word's bytes are written least
        // significant first.
        const auto bits = static_cast<uint32_t>(magnitude >> (32 * (3 - word)));
        for (std::size_t i = 0; i < 4; ++i) {
            out[1 + 4 * word + i] = static_cast<uint8_t>(bits >> (8 * i));
        }
    }
    return out;
}

// --- What a caller's value is, for the encoders ----------------------------

const char* kindOf(const Value& value) {
    if (isNull(value)) return "no value";
    if (std::holds_alternative<bool>(value)) return "a Yes/No value";
    if (std::holds_alternative<DateTime>(value)) return "a date";
    if (std::holds_alternative<Guid>(value)) return "a GUID";
    if (std::holds_alternative<std::string>(value)) return "a text";
    if (std::holds_alternative<Bytes>(value)) return "binary data";
    return "a number";
}

// "a Long Integer column", "an OLE column".
std::string typeWithArticle(ColumnType type) {
    const std::string name = columnTypeName(type);
    const bool vowel = std::string_view("AEIOU").find(name.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + name;
}

Status wrongKind(const Column& column, const Value& value) {
    return refuse(column, std::string(kindOf(value)) + " cannot be stored in " +
                              typeWithArticle(column.type) + " column");
}

// A caller's text, shortened to a readable length for a message.
std::string quotedExcerpt(std::string_view text) {
    if (text.size() <= kMessageQuoteLimit) return "\"" + std::string(text) + "\"";
    std::size_t cut = kMessageQuoteLimit;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

template <typename Float>
std::string shortestDecimal(Float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Negates in unsigned arithmetic, so INT64_MIN gives a magnitude of 2^63 without signed overflow.
DecimalNumber decimalOf(int64_t value) {
    DecimalNumber number;
    number.negative = value < 0;
    const auto bits = static_cast<uint64_t>(value);
    number.magnitude = value < 0 ? uint64_t{0} - bits : bits;
    return number;
}

// A number value (or number text) as an exact decimal. `fromBinaryFloat` tells
// that the value was a float or double, whose extra decimals are noise to round.
Result<DecimalNumber> asDecimal(const Column& column, const Value& value, bool& fromBinaryFloat) {
    fromBinaryFloat = false;
    if (const auto* v = std::get_if<uint8_t>(&value)) return decimalOf(*v);
    if (const auto* v = std::get_if<int16_t>(&value)) return decimalOf(*v);
    if (const auto* v = std::get_if<int32_t>(&value)) return decimalOf(*v);
    // Currency holds ten-thousandths, so 12.5 arrives as 125000 with scale 4.
    if (const auto* v = std::get_if<Currency>(&value)) {
        DecimalNumber number = decimalOf(v->tenThousandths);
        number.scale = 4;
        return number;
    }
    if (const auto* v = std::get_if<Numeric>(&value)) {
        return DecimalNumber{v->negative, v->magnitude, v->scale};
    }
    // Binary floats go through their shortest decimal text, so 0.1 becomes exactly 0.1, not its
    // long binary expansion. fromBinaryFloat then lets atScale round away digits instead of
    // refusing them.
    if (std::holds_alternative<float>(value) || std::holds_alternative<double>(value)) {
        fromBinaryFloat = true;
        const bool isFloat = std::holds_alternative<float>(value);
        const double number = isFloat ? std::get<float>(value) : std::get<double>(value);
        if (!std::isfinite(number)) return refuse(column, "the number is not finite");
        const auto text = isFloat ? shortestDecimal(std::get<float>(value))
                                  : shortestDecimal(std::get<double>(value));
        const auto parsed = parseDecimal(text);
        if (!parsed) return refuse(column, text + " is out of range for the column");
        return *parsed;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        const auto parsed = parseDecimal(*text);
        if (!parsed) return refuse(column, quotedExcerpt(*text) + " is not a number");
        return *parsed;
    }
    return wrongKind(column, value);
}

// Gives the nearest double for any numeric kind or number text; used by Single and Double columns.
Result<double> asDouble(const Column& column, const Value& value) {
    if (const auto* v = std::get_if<double>(&value)) return *v;
    if (const auto* v = std::get_if<float>(&value)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<uint8_t>(&value)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<int16_t>(&value)) return static_cast<double>(*v);
    if (const auto* v = std::get_if<int32_t>(&value)) return static_cast<double>(*v);
    if (const auto* text = std::get_if<std::string>(&value)) {
        // from_chars accepts neither surrounding spaces nor a leading '+', so these are removed
        // first: "  +2.5 " gives 2.5. The whole remainder must parse, and the result must be
        // finite.
        std::string_view trimmed = *text;
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
        if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
        double number = 0;
        const auto result =
            std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
        if (trimmed.empty() || result.ec != std::errc() ||
            result.ptr != trimmed.data() + trimmed.size() || !std::isfinite(number)) {
            return refuse(column, quotedExcerpt(*text) + " is not a number");
        }
        return number;
    }
    // Currency and Numeric go through their exact decimal text, which gives the double nearest the
    // exact value.
    if (std::holds_alternative<Currency>(value) || std::holds_alternative<Numeric>(value)) {
        bool ignored = false;
        JET_ASSIGN(const DecimalNumber exact, asDecimal(column, value, ignored));
        const std::string text = formatDecimal(exact);
        double number = 0;
        std::from_chars(text.data(), text.data() + text.size(), number);
        return number;
    }
    return wrongKind(column, value);
}

// rescale to scale 0 without rounding refuses 2.5 but takes 3.0.
Result<int64_t> asWholeNumber(const Column& column, const Value& value, int64_t lowest,
                              int64_t highest) {
    bool fromBinaryFloat = false;
    JET_ASSIGN(const DecimalNumber number, asDecimal(column, value, fromBinaryFloat));
    const auto whole = rescale(number, 0, false);
    if (!whole) return refuse(column, formatDecimal(number) + " is not a whole number");
    const Uint128 limit =
        whole->negative ? static_cast<Uint128>(-(lowest + 1)) + 1 : static_cast<Uint128>(highest);
    if (whole->magnitude > limit) {
        return refuse(column, formatDecimal(number) + " is out of range for " +
                                  typeWithArticle(column.type) + " column (" +
                                  std::to_string(lowest) + " to " + std::to_string(highest) + ")");
    }
    // The limits in use reach at most the Long range, so the magnitude fits an int64_t.
    const auto magnitude = static_cast<int64_t>(static_cast<uint64_t>(whole->magnitude));
    return whole->negative ? -magnitude : magnitude;
}

// Rounds away binary-float noise; from exact sources a dropped digit is refused.
Result<DecimalNumber> atScale(const Column& column, const DecimalNumber& number, int scale,
                              bool round) {
    if (const auto scaled = rescale(number, scale, round)) return *scaled;
    if (!round && rescale(number, scale, true)) {
        return refuse(column, formatDecimal(number) + " has more than " + std::to_string(scale) +
                                  " decimal places");
    }
    return refuse(column, formatDecimal(number) + " is out of range for the column");
}

// Scales to four decimals and stores the two's-complement int64 of the ten-thousandths.
Result<std::vector<uint8_t>> encodeCurrency(const Column& column, const Value& value) {
    bool fromBinaryFloat = false;
    JET_ASSIGN(const DecimalNumber number, asDecimal(column, value, fromBinaryFloat));
    JET_ASSIGN(const DecimalNumber scaled, atScale(column, number, 4, fromBinaryFloat));
    // A negative value may reach one more than INT64_MAX, so the lowest Currency value still fits.
    const Uint128 limit =
        static_cast<Uint128>(std::numeric_limits<int64_t>::max()) + (scaled.negative ? 1 : 0);
    if (scaled.magnitude > limit) {
        return refuse(column, formatDecimal(number) + " is out of range for a Currency column");
    }
    const auto bits = static_cast<uint64_t>(scaled.magnitude);
    return storeLittleEndian<uint64_t>(scaled.negative ? uint64_t{0} - bits : bits);
}

// Example with precision 5 and scale 2: 1234.5 scales to 123450, which has 6 digits, more than 5,
// and is refused.
Result<std::vector<uint8_t>> encodeNumericField(const Column& column, const Value& value) {
    bool fromBinaryFloat = false;
    JET_ASSIGN(const DecimalNumber number, asDecimal(column, value, fromBinaryFloat));
    JET_ASSIGN(const DecimalNumber scaled, atScale(column, number, column.scale, fromBinaryFloat));
    const int precision = column.precision >= 1 && column.precision <= kMaxNumericPrecision
                              ? column.precision
                              : kMaxNumericPrecision;
    // Zero is accepted at any precision.
    if (scaled.magnitude != 0 && decimalDigits(scaled.magnitude) > precision) {
        return refuse(column, formatDecimal(number) + " needs more than the column's " +
                                  std::to_string(precision) + " digits");
    }
    return encodeNumeric(scaled.negative, scaled.magnitude);
}

// Doubles are stored as given. Singles are checked only when finite; a value beyond the float
// range is refused, not turned into infinity.
Result<std::vector<uint8_t>> encodeFloatingPoint(const Column& column, const Value& value) {
    JET_ASSIGN(const double number, asDouble(column, value));
    if (column.type == ColumnType::Double) return storeLittleEndian(number);
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
        return refuse(column, shortestDecimal(number) + " is out of range for a Single column");
    }
    return storeLittleEndian(static_cast<float>(number));
}

// A DateTime is stored as its days, a double; text must parse as YYYY-MM-DD HH:MM:SS.
Result<std::vector<uint8_t>> encodeDateTime(const Column& column, const Value& value) {
    double days = 0;
    if (const auto* date = std::get_if<DateTime>(&value)) {
        days = date->days;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        const auto parsed = parseDateTimeText(*text);
        if (!parsed) {
            return refuse(column, quotedExcerpt(*text) +
                                      " is not a date between the years 100 and 9999 "
                                      "written as YYYY-MM-DD HH:MM:SS");
        }
        days = *parsed;
    } else {
        return wrongKind(column, value);
    }
    if (!std::isfinite(days)) return refuse(column, "the date is not a finite number of days");
    return storeLittleEndian(days);
}

// "{8E39276A-BCA8-4AC4-891E-49911D8438DD}", braces optional.
std::optional<Guid> parseGuid(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> parsed{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        unsigned pair = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, pair, 16);
        if (result.ptr != text.data() + i + 2) return std::nullopt;
        parsed[byte++] = static_cast<uint8_t>(pair);
        i += 2;
    }
    // Data1, Data2 and Data3 are stored little-endian, Data4 as written.
    Guid guid;
    // The first three groups are stored byte-reversed. Example: text starting 8E39276A stores 6A
    // 27 39 8E.
    guid.bytes = parsed;
    std::swap(guid.bytes[0], guid.bytes[3]);
    std::swap(guid.bytes[1], guid.bytes[2]);
    std::swap(guid.bytes[4], guid.bytes[5]);
    std::swap(guid.bytes[6], guid.bytes[7]);
    return guid;
}

// A Guid value is already in storage order; only text is parsed.
Result<std::vector<uint8_t>> encodeGuid(const Column& column, const Value& value) {
    if (const auto* guid = std::get_if<Guid>(&value)) {
        return std::vector<uint8_t>(guid->bytes.begin(), guid->bytes.end());
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        const auto guid = parseGuid(*text);
        if (!guid) return refuse(column, quotedExcerpt(*text) + " is not a GUID");
        return std::vector<uint8_t>(guid->bytes.begin(), guid->bytes.end());
    }
    return wrongKind(column, value);
}

// Text and Memo columns take text, and numbers written out in full.
Result<std::string> asText(const Column& column, const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* v = std::get_if<uint8_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::get_if<int16_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::get_if<int32_t>(&value)) return std::to_string(*v);
    if (const auto* v = std::get_if<float>(&value)) return shortestDecimal(*v);
    if (const auto* v = std::get_if<double>(&value)) return shortestDecimal(*v);
    if (std::holds_alternative<Currency>(value) || std::holds_alternative<Numeric>(value)) {
        bool ignored = false;
        JET_ASSIGN(const DecimalNumber number, asDecimal(column, value, ignored));
        return formatDecimal(number);
    }
    return wrongKind(column, value);
}

// Encodes into `bytes`, emptied first; a bulk insert reuses one buffer a column.
Status encodeTextInto(JetVersion version, const Column& column, const Value& value,
                      uint16_t codePage, std::vector<uint8_t>& bytes) {
    // A text is encoded where it is; only numbers are written out first.
    const auto* given = std::get_if<std::string>(&value);
    // Filled only for non-text values, which asText writes out as text.
    std::string written;
    if (given == nullptr) {
        JET_ASSIGN(written, asText(column, value));
    }
    // A given text is encoded where it lies, with no copy.
    const std::string_view text = given != nullptr ? std::string_view(*given) : written;
    const bool memo = column.type == ColumnType::Memo;
    bytes.clear();
    std::size_t characters = 0;
    if (version == JetVersion::Jet3) {
        // A non-zero codePage argument overrides the column's own. Characters are counted as the
        // encoded bytes.
        auto encoded = encodeCodePage(text, codePage != 0 ? codePage : column.codePage);
        if (!encoded) return refuse(column, encoded.status().message());
        bytes = std::move(encoded).value();
        characters = bytes.size();
    } else {
        // Only variable-length columns with the compressible flag may be compressed.
        bool compressible = (column.extraFlags & kColumnCompressible) != 0 && !column.isFixed();
        // A Memo too long to compress: a text of no more bytes than that has
        // no more characters either, so only longer ones are counted first.
        if (memo && compressible && text.size() > kMaxCompressedMemoChars) {
            // A Memo longer than kMaxCompressedMemoChars characters is written uncompressed.
            compressible = utf16Length(text) <= kMaxCompressedMemoChars;
        }
        // appendJet4Encoded also reports the number of characters, which the capacity check uses.
        if (auto status = appendJet4Encoded(bytes, text, compressible, characters); !status) {
            return refuse(column, status.message());
        }
    }
    // A Memo is limited only by what a long value can hold, not by column.length.
    if (memo) {
        if (bytes.size() > kMaxLongValueLength) {
            return refuse(column, "the text takes " + std::to_string(bytes.size()) +
                                      " bytes, more than a Memo can hold");
        }
        return Status::ok();
    }
    // In Jet 4, column.length counts bytes at two per character, so a length of 100 holds 50
    // characters.
    const std::size_t capacity = version == JetVersion::Jet3 ? column.length : column.length / 2u;
    if (characters > capacity) {
        return refuse(column, "the text is " + std::to_string(characters) +
                                  " characters long, the column holds at most " +
                                  std::to_string(capacity));
    }
    // A fixed-length text column is filled up with spaces.
    if (column.isFixed()) {
        // Pads with whole spaces, one byte in Jet 3 and two in Jet 4, while one fits. resize then
        // fills any odd remaining byte with 0. Example: Jet 3, length 5, "ab" gives "ab" followed
        // by three spaces.
        while (bytes.size() + (version == JetVersion::Jet3 ? 1u : 2u) <= column.length) {
            bytes.push_back(' ');
            if (version == JetVersion::Jet4) bytes.push_back(0);
        }
        bytes.resize(column.length, 0);
    }
    return Status::ok();
}

// Only Bytes values are accepted. An OLE value is limited by long-value size; a Binary value by
// column.length, with fixed columns zero-padded to it.
Result<std::vector<uint8_t>> encodeBinary(const Column& column, const Value& value) {
    const auto* data = std::get_if<Bytes>(&value);
    if (data == nullptr) return wrongKind(column, value);
    if (column.type == ColumnType::Ole) {
        if (data->size() > kMaxLongValueLength) {
            return refuse(column, "the value takes " + std::to_string(data->size()) +
                                      " bytes, more than an OLE Object can hold");
        }
        return *data;
    }
    if (data->size() > column.length) {
        return refuse(column, "the value is " + std::to_string(data->size()) +
                                  " bytes long, the column holds at most " +
                                  std::to_string(column.length));
    }
    std::vector<uint8_t> bytes = *data;
    if (column.isFixed()) bytes.resize(column.length, 0);
    return bytes;
}

// The text (or bytes) alternative of `out`, emptied, its storage kept.
template <typename Container>
Container& emptied(Value& out) {
    if (auto* held = std::get_if<Container>(&out)) {
        held->clear();
        return *held;
    }
    return out.emplace<Container>();
}

// Replaces, not appends to, out's text, since emptied clears it first.
void appendText(JetVersion version, const Column& column, std::span<const uint8_t> bytes,
                uint16_t codePage, Value& out) {
    std::string& text = emptied<std::string>(out);
    if (version == JetVersion::Jet4) {
        appendJet4Text(text, bytes);
    } else {
        appendCodePageText(text, bytes, codePage != 0 ? codePage : column.codePage);
    }
}

void assignBytes(std::span<const uint8_t> bytes, Value& out) {
    emptied<Bytes>(out).assign(bytes.begin(), bytes.end());
}

}  // namespace

// The returning form of decodeFieldInto.
Result<Value> decodeField(JetVersion version, const Column& column, const RawField& field,
                          uint16_t codePage) {
    Value value;
    JET_TRY(decodeFieldInto(version, column, field, codePage, value));
    return value;
}

Status decodeFieldInto(JetVersion version, const Column& column, const RawField& field,
                       uint16_t codePage, Value& out) {
    // A Boolean's value is whether its field is present, so a Boolean is never Null.
    if (column.type == ColumnType::Boolean) {
        out = field.present;
        return Status::ok();
    }
    if (!field.present) {
        out = Null{};
        return Status::ok();
    }
    // out is set to Null here, and on the size error below, so a reused out never keeps the
    // previous row's value.
    if (column.isLongValue()) {
        out = Null{};
        return Status::invalidArgument("a memo or OLE field is read with readLongValue");
    }
    const auto bytes = field.bytes;
    const std::size_t expected = storedSize(column.type);
    // Example: a Long field of 3 bytes is Corruption. Types with a stored size of 0 skip this
    // check.
    if (expected != 0 && bytes.size() != expected) {
        out = Null{};
        return Status::corruption(typeWithArticle(column.type) + " value takes " +
                                  std::to_string(expected) + " bytes, the row holds " +
                                  std::to_string(bytes.size()));
    }
    switch (column.type) {
        case ColumnType::Byte:
            // Safe because the size check above guaranteed exactly one byte.
            out = bytes[0];
            break;
        case ColumnType::Integer:
            out = loadLittleEndian<int16_t>(bytes);
            break;
        case ColumnType::Long:
            out = loadLittleEndian<int32_t>(bytes);
            break;
        case ColumnType::Currency:
            out = Currency{loadLittleEndian<int64_t>(bytes)};
            break;
        case ColumnType::Single:
            out = loadLittleEndian<float>(bytes);
            break;
        case ColumnType::Double:
            out = loadLittleEndian<double>(bytes);
            break;
        case ColumnType::DateTime:
            out = DateTime{loadLittleEndian<double>(bytes)};
            break;
        case ColumnType::Guid: {
            Guid guid;
            std::copy(bytes.begin(), bytes.end(), guid.bytes.begin());
            out = guid;
            break;
        }
        case ColumnType::Numeric:
            out = decodeNumeric(column, bytes);
            break;
        case ColumnType::Text:
            appendText(version, column, bytes, codePage, out);
            break;
        default:
            // Binary, and types this engine does not interpret: the bytes as stored.
            assignBytes(bytes, out);
            break;
    }
    return Status::ok();
}

// The returning form of decodeLongValueInto.
Value decodeLongValue(JetVersion version, const Column& column, std::span<const uint8_t> data,
                      uint16_t codePage) {
    Value value;
    decodeLongValueInto(version, column, data, codePage, value);
    return value;
}

// Memo data becomes text in the version's encoding; any other long value becomes Bytes as stored.
void decodeLongValueInto(JetVersion version, const Column& column, std::span<const uint8_t> data,
                         uint16_t codePage, Value& out) {
    if (column.type == ColumnType::Memo) {
        appendText(version, column, data, codePage, out);
    } else {
        assignBytes(data, out);
    }
}

Result<std::vector<uint8_t>> encodeField(JetVersion version, const Column& column,
                                         const Value& value, uint16_t codePage) {
    if (column.type == ColumnType::Boolean) {
        // The value lives in the null mask (nullMaskBit); no value means No.
        if (isNull(value) || std::holds_alternative<bool>(value)) return std::vector<uint8_t>{};
        return wrongKind(column, value);
    }
    // Any Null gives no bytes, before any type is looked at; so the Text path below never sees
    // Null.
    if (isNull(value)) return std::vector<uint8_t>{};
    switch (column.type) {
        case ColumnType::Byte: {
            // The ranges are the stored integer widths: 0..255, int16 and int32.
            JET_ASSIGN(const int64_t n, asWholeNumber(column, value, 0, 255));
            return std::vector<uint8_t>{static_cast<uint8_t>(n)};
        }
        case ColumnType::Integer: {
            JET_ASSIGN(const int64_t n, asWholeNumber(column, value, -32768, 32767));
            return storeLittleEndian(static_cast<int16_t>(n));
        }
        case ColumnType::Long: {
            JET_ASSIGN(const int64_t n, asWholeNumber(column, value, -2147483648LL, 2147483647LL));
            return storeLittleEndian(static_cast<int32_t>(n));
        }
        case ColumnType::Currency:
            return encodeCurrency(column, value);
        case ColumnType::Single:
        case ColumnType::Double:
            return encodeFloatingPoint(column, value);
        case ColumnType::DateTime:
            return encodeDateTime(column, value);
        case ColumnType::Guid:
            return encodeGuid(column, value);
        case ColumnType::Numeric:
            return encodeNumericField(column, value);
        case ColumnType::Text:
        case ColumnType::Memo: {
            // Through encodeFieldInto, encodeTextInto's one caller, where it is
            // then inlined: bulk inserts call that for every text of every row.
            std::vector<uint8_t> bytes;
            JET_TRY(encodeFieldInto(version, column, value, codePage, bytes));
            return bytes;
        }
        case ColumnType::Binary:
        case ColumnType::Ole:
            return encodeBinary(column, value);
        default:
            break;
    }
    // Types without an encoder, reached through the default case, are NotSupported and are not
    // written as raw bytes.
    return Status::notSupported(columnLabel(column) + ": columns of type " +
                                std::to_string(static_cast<int>(column.type)) +
                                " cannot be written");
}

// A non-null text goes straight into out and keeps its storage. Everything else goes through
// encodeField and is copied; this cannot loop back, because encodeField hands only non-null text
// back here.
Status encodeFieldInto(JetVersion version, const Column& column, const Value& value,
                       uint16_t codePage, std::vector<uint8_t>& out) {
    const bool text = column.type == ColumnType::Text || column.type == ColumnType::Memo;
    if (text && !isNull(value)) return encodeTextInto(version, column, value, codePage, out);
    JET_ASSIGN(const std::vector<uint8_t> bytes, encodeField(version, column, value, codePage));
    out.assign(bytes.begin(), bytes.end());
    return Status::ok();
}

}  // namespace jet
