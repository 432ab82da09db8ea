// Field bytes to values and back for every column type: decoding, encoding,
// the conversions callers may lean on, and the refusals that name the column.
#include "jet/tables/value_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "jet/tables/long_value.h"
#include "tests/jet/raw_fixture_table.h"

namespace {

using jet::Column;
using jet::ColumnType;
using jet::JetVersion;
using jet::Value;
using Bytes = std::vector<uint8_t>;

// Every column is named "Field", which each refusal message must start with, and uses code page
// 1252. Flags default to 0x03, the value the fixed-width text test sets; the text, memo and binary
// helpers pass 0x02 instead.
Column column(ColumnType type, uint16_t length = 0, uint8_t flags = 0x03) {
    Column c;
    c.name = "Field";
    c.type = type;
    c.length = length;
    c.flags = flags;
    c.codePage = 1252;
    return c;
}

Column text(uint16_t length, uint8_t extraFlags = 0x01) {
    // extraFlags 0x01 lets Jet 4 compress the text, as the compression test shows; passing 0 turns
    // compression off.
    Column c = column(ColumnType::Text, length, 0x02);
    c.extraFlags = extraFlags;
    return c;
}

Column memo(uint8_t extraFlags = 0x01) {
    Column c = column(ColumnType::Memo, 0, 0x02);
    c.extraFlags = extraFlags;
    return c;
}

// Numeric values take 17 bytes: a sign byte and four 32-bit words. The words run most significant
// first, and each word's bytes run least significant first.
Column numeric(uint8_t precision, uint8_t scale) {
    Column c = column(ColumnType::Numeric, 17);
    c.precision = precision;
    c.scale = scale;
    return c;
}

// Copies the bytes in stored order, with no reordering of the first three groups.
jet::Guid guidOf(Bytes bytes) {
    jet::Guid g;
    std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
    return g;
}

jet::Numeric numericValue(bool negative, jet::Uint128 magnitude, uint8_t precision, uint8_t scale) {
    return jet::Numeric{negative, magnitude, precision, scale};
}

// Renders a value for failure messages only. GUIDs and byte strings print as "(bytes)", and
// numerics print as sign, magnitude and scale.
std::string describe(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, jet::Null>)
                return "Null";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>)
                return "\"" + v + "\"";
            else if constexpr (std::is_same_v<T, jet::Currency>)
                return std::to_string(v.tenThousandths) + " ten-thousandths";
            else if constexpr (std::is_same_v<T, jet::DateTime>)
                return std::to_string(v.days) + " days";
            else if constexpr (std::is_same_v<T, jet::Numeric>)
                return (v.negative ? "-" : "") +
                       std::to_string(static_cast<uint64_t>(v.magnitude)) + "e-" +
                       std::to_string(v.scale);
            else if constexpr (std::is_arithmetic_v<T>)
                return std::to_string(v);
            else
                return "(bytes)";
        },
        value);
}

// A decode failure is recorded as a test failure and yields a default-constructed Value, so the
// caller's comparison still runs.
Value decode(JetVersion version, const Column& c, const Bytes& bytes, bool present = true) {
    auto value = jet::decodeField(version, c, jet::RawField{present, bytes}, 1252);
    EXPECT_TRUE(value.isOk()) << value.status().message();
    return value.isOk() ? *value : Value{};
}

// --- Decoding -----------------------------------------------------------------

struct DecodeCase {
    const char* what;
    JetVersion version;
    Column column;
    Bytes bytes;
    Value expected;
};

TEST(ValueCodec, DecodesEveryType) {
    // Currency is a little-endian 64-bit count of ten-thousandths, so 0x88B8 = 35000 is 3.50, and
    // its two's complement is -3.50. Integer FE FF is -2, and Date/Time is a little-endian double
    // counting days, here 29932. Jet 3 text is code page 1252 bytes turned into UTF-8; Jet 4 text
    // that begins FF FE is the compressed form.
    const std::vector<DecodeCase> cases = {
        {"Byte", JetVersion::Jet4, column(ColumnType::Byte, 1), {0xFF}, uint8_t{255}},
        {"Integer", JetVersion::Jet4, column(ColumnType::Integer, 2), {0xFE, 0xFF}, int16_t{-2}},
        {"Long",
         JetVersion::Jet3,
         column(ColumnType::Long, 4),
         {0x15, 0xCD, 0x5B, 0x07},
         int32_t{123456789}},
        {"Currency 3.5",
         JetVersion::Jet3,
         column(ColumnType::Currency, 8),
         {0xB8, 0x88, 0, 0, 0, 0, 0, 0},
         jet::Currency{35000}},
        {"Currency negative",
         JetVersion::Jet4,
         column(ColumnType::Currency, 8),
         {0x48, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         jet::Currency{-35000}},
        {"Single", JetVersion::Jet4, column(ColumnType::Single, 4), {0, 0, 0xC0, 0x3F}, 1.5f},
        {"Double",
         JetVersion::Jet3,
         column(ColumnType::Double, 8),
         {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0xC8, 0x7B, 0x40},
         444.555},
        {"Date/Time 1981-12-12",
         JetVersion::Jet3,
         column(ColumnType::DateTime, 8),
         {0, 0, 0, 0, 0, 0x3B, 0xDD, 0x40},
         jet::DateTime{29932}},
        {"GUID",
         JetVersion::Jet4,
         column(ColumnType::Guid, 16),
         {0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91, 0x1d, 0x84, 0x38,
          0xdd},
         guidOf({0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91, 0x1d, 0x84,
                 0x38, 0xdd})},
        {"Numeric 1",
         JetVersion::Jet4,
         numeric(18, 0),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
         numericValue(false, 1, 18, 0)},
        {"Numeric -1",
         JetVersion::Jet4,
         numeric(18, 0),
         {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
         numericValue(true, 1, 18, 0)},
        {"Numeric, words most significant first",
         JetVersion::Jet4,
         numeric(28, 4),
         {0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0},
         numericValue(
             false, (jet::Uint128{1} << 96) | (jet::Uint128{2} << 64) | (jet::Uint128{3} << 32) | 4,
             28, 4)},
        {"Jet 3 text",
         JetVersion::Jet3,
         text(50, 0),
         {'c', 'a', 'f', 0xE9, 0x80},
         std::string("caf\xC3\xA9\xE2\x82\xAC")},
        {"Jet 4 text",
         JetVersion::Jet4,
         text(100),
         {0xFF, 0xFE, 'c', 'a', 'f', 0xE9},
         std::string("caf\xC3\xA9")},
        {"empty text", JetVersion::Jet4, text(100), {}, std::string()},
        {"Binary",
         JetVersion::Jet4,
         column(ColumnType::Binary, 255, 0x02),
         {1, 2, 3},
         jet::Bytes{1, 2, 3}},
    };
    for (const DecodeCase& c : cases) {
        const Value value = decode(c.version, c.column, c.bytes);
        EXPECT_EQ(value, c.expected) << c.what << ": " << describe(value);
        // Decoded over what the value held before (a reader reuses its
        // values row after row): nothing of that may remain.
        for (Value reused : {Value{std::string(40, 'x')}, Value{Bytes(40, 7)}, Value{int32_t{5}}}) {
            const std::string before = describe(reused);
            // decodeFieldInto writes into reused instead of returning a new Value.
            ASSERT_TRUE(jet::decodeFieldInto(c.version, c.column, jet::RawField{true, c.bytes},
                                             1252, reused)
                            .isOk());
            EXPECT_EQ(reused, c.expected) << c.what << ", decoded over " << before;
        }
    }
}

// With the present bit clear, a Long or text column decodes to Null. A Boolean has no bytes and
// takes its value from that bit instead: set is true, clear is false, and the result is never
// Null.
TEST(ValueCodec, NullAndYesNoComeFromTheMask) {
    EXPECT_EQ(decode(JetVersion::Jet4, column(ColumnType::Long, 4), {}, false), Value{jet::Null{}});
    EXPECT_EQ(decode(JetVersion::Jet3, text(10), {}, false), Value{jet::Null{}});
    EXPECT_EQ(decode(JetVersion::Jet4, column(ColumnType::Boolean, 1), {}, true), Value{true});
    EXPECT_EQ(decode(JetVersion::Jet3, column(ColumnType::Boolean, 1), {}, false), Value{false});
}

TEST(ValueCodec, FixedValueOfTheWrongSizeIsCorruption) {
    struct Case {
        Column column;
        std::size_t size;
        const char* message;
    };
    // Each fixed type must hold exactly its width. The message gives both the width and the byte
    // count found, e.g. 4 and 3 for a Long.
    const Case cases[] = {
        {column(ColumnType::Long, 4), 3, "a Long Integer value takes 4 bytes, the row holds 3"},
        {column(ColumnType::Double, 8), 4, "takes 8 bytes, the row holds 4"},
        {column(ColumnType::Guid, 16), 15, "takes 16 bytes"},
        {numeric(18, 0), 16, "takes 17 bytes"},
        {column(ColumnType::Byte, 1), 0, "takes 1 bytes, the row holds 0"},
    };
    for (const Case& c : cases) {
        auto value = jet::decodeField(JetVersion::Jet4, c.column,
                                      jet::RawField{true, Bytes(c.size, 0)}, 1252);
        ASSERT_FALSE(value.isOk());
        EXPECT_EQ(value.status().code(), jet::Status::Code::Corruption);
        EXPECT_NE(value.status().message().find(c.message), std::string::npos)
            << value.status().message();
    }
}

// Memo and OLE columns decode from their assembled data through decodeLongValue. A compressed Jet
// 4 memo loses its FF FE prefix, a Jet 3 memo goes from code page 1252 to UTF-8, and OLE bytes
// come back unchanged.
TEST(ValueCodec, LongValuesDecodeFromTheirAssembledData) {
    const Bytes compressed = {0xFF, 0xFE, 's', 'o', 'm', 'e'};
    EXPECT_EQ(jet::decodeLongValue(JetVersion::Jet4, memo(), compressed, 1252),
              Value{std::string("some")});
    EXPECT_EQ(jet::decodeLongValue(JetVersion::Jet3, memo(0), Bytes{'x', 0xE9}, 1252),
              Value{std::string("x\xC3\xA9")});
    const Bytes ole = {0, 1};
    EXPECT_EQ(jet::decodeLongValue(JetVersion::Jet4, column(ColumnType::Ole, 0, 0x02), ole, 1252),
              Value{ole});
    Value reused{std::string(40, 'x')};
    // The Into form replaces whatever kind the Value held: first a string, then bytes.
    jet::decodeLongValueInto(JetVersion::Jet4, memo(), compressed, 1252, reused);
    EXPECT_EQ(reused, Value{std::string("some")});
    jet::decodeLongValueInto(JetVersion::Jet4, column(ColumnType::Ole, 0, 0x02), ole, 1252, reused);
    EXPECT_EQ(reused, Value{ole});
    // Handing a memo column to decodeField is refused as InvalidArgument, so long values must be
    // assembled and passed to decodeLongValue.
    auto direct = jet::decodeField(JetVersion::Jet4, memo(), jet::RawField{true, compressed}, 1252);
    ASSERT_FALSE(direct.isOk());
    EXPECT_EQ(direct.status().code(), jet::Status::Code::InvalidArgument);
}

// --- Encoding -----------------------------------------------------------------

Bytes encode(JetVersion version, const Column& c, const Value& value) {
    // Encoding failures are recorded as test failures and yield empty bytes.
    auto bytes = jet::encodeField(version, c, value, 1252);
    EXPECT_TRUE(bytes.isOk()) << bytes.status().message();
    return bytes.isOk() ? *bytes : Bytes{};
}

TEST(ValueCodec, EveryTypeRoundTrips) {
    struct Case {
        Column column;
        Value value;
    };
    const std::string longText(2000, 'x');
    // Cases sit at the ends of each range, plus a denormal double, a date before day zero, an
    // empty text and a 5000-byte OLE value.
    const std::vector<Case> cases = {
        {column(ColumnType::Byte, 1), uint8_t{0}},
        {column(ColumnType::Byte, 1), uint8_t{255}},
        {column(ColumnType::Integer, 2), int16_t{-32768}},
        {column(ColumnType::Integer, 2), int16_t{32767}},
        {column(ColumnType::Long, 4), std::numeric_limits<int32_t>::min()},
        {column(ColumnType::Long, 4), std::numeric_limits<int32_t>::max()},
        {column(ColumnType::Currency, 8), jet::Currency{std::numeric_limits<int64_t>::min()}},
        {column(ColumnType::Currency, 8), jet::Currency{-35000}},
        {column(ColumnType::Single, 4), 3.25f},
        {column(ColumnType::Single, 4), -std::numeric_limits<float>::max()},
        {column(ColumnType::Double, 8), 444.555},
        {column(ColumnType::Double, 8), std::numeric_limits<double>::denorm_min()},
        {column(ColumnType::DateTime, 8), jet::DateTime{44532.25}},
        {column(ColumnType::DateTime, 8), jet::DateTime{-1.25}},
        {column(ColumnType::Guid, 16),
         guidOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {numeric(18, 0), numericValue(true, 123456789012345678u, 18, 0)},
        {numeric(28, 4), numericValue(false, (jet::Uint128{1} << 90) + 5, 28, 4)},
        {text(100), std::string("Ember Drake")},
        {text(100, 0), std::string("caf\xC3\xA9")},
        {text(255), std::string()},
        {memo(), longText},
        {memo(0), std::string("x")},
        {column(ColumnType::Binary, 255, 0x02), jet::Bytes{0, 1, 2, 255}},
        {column(ColumnType::Ole, 0, 0x02), jet::Bytes(5000, 7)},
        {column(ColumnType::Boolean, 1), true},
    };
    for (const auto version : {JetVersion::Jet3, JetVersion::Jet4}) {
        for (const Case& c : cases) {
            const Bytes bytes = encode(version, c.column, c.value);
            // Boolean values travel in the null-mask bit, not in the bytes, so the bit that
            // nullMaskBit gives must go back in with them.
            const bool present = jet::nullMaskBit(c.column, c.value);
            // For memo and OLE columns, encodeField gives the long value's whole data, which
            // decodeLongValue reads back directly.
            const Value back = c.column.isLongValue()
                                   ? jet::decodeLongValue(version, c.column, bytes, 1252)
                                   : decode(version, c.column, bytes, present);
            EXPECT_EQ(back, c.value) << describe(c.value) << " became " << describe(back);
        }
    }
}

// Callers may hand over another kind where the meaning is plain: text that is
// wholly a number, a whole double for a Long, a date as the export writes it.
TEST(ValueCodec, AcceptsPlainConversions) {
    struct Case {
        const char* what;
        Column column;
        Value given;
        Value stored;
    };
    // "12.5" is 125000 ten-thousandths, 1.23456 rounds to 12346, Long -3 becomes -30000, and
    // "-123.4" at scale 2 has magnitude 12340. 06:00 is a quarter day, so 2021-12-02 06:00:00 is
    // 44532.25. One day before day zero at 06:00 is -1.25, not -0.75, because the time is added
    // away from zero. GUID text stores its first three groups byte-reversed, so 8E39276A becomes
    // 6A 27 39 8E.
    const std::vector<Case> cases = {
        {"number text", column(ColumnType::Long, 4), std::string("12"), int32_t{12}},
        {"spaces around", column(ColumnType::Long, 4), std::string(" -12 "), int32_t{-12}},
        {"exponent", column(ColumnType::Long, 4), std::string("1e3"), int32_t{1000}},
        {"whole decimal", column(ColumnType::Integer, 2), std::string("7.000"), int16_t{7}},
        {"narrower kind", column(ColumnType::Long, 4), int16_t{-5}, int32_t{-5}},
        {"whole double", column(ColumnType::Byte, 1), 200.0, uint8_t{200}},
        {"currency text", column(ColumnType::Currency, 8), std::string("12.5"),
         jet::Currency{125000}},
        {"currency from double", column(ColumnType::Currency, 8), 0.1, jet::Currency{1000}},
        {"currency rounds a double", column(ColumnType::Currency, 8), 1.23456,
         jet::Currency{12346}},
        {"currency from long", column(ColumnType::Currency, 8), int32_t{-3}, jet::Currency{-30000}},
        {"double text", column(ColumnType::Double, 8), std::string("+2.5e-3"), 0.0025},
        {"single from double", column(ColumnType::Single, 4), 0.1, 0.1f},
        {"numeric text", numeric(18, 2), std::string("-123.4"), numericValue(true, 12340, 18, 2)},
        {"numeric from currency", numeric(18, 2), jet::Currency{35000},
         numericValue(false, 350, 18, 2)},
        {"date text", column(ColumnType::DateTime, 8), std::string("2021-12-02 06:00:00"),
         jet::DateTime{44532.25}},
        {"date before 1899-12-30", column(ColumnType::DateTime, 8),
         std::string("1899-12-29 06:00:00"), jet::DateTime{-1.25}},
        {"date without time", column(ColumnType::DateTime, 8), std::string("1981-12-12"),
         jet::DateTime{29932}},
        {"GUID text", column(ColumnType::Guid, 16),
         std::string("{8E39276A-BCA8-4AC4-891E-49911D8438DD}"),
         guidOf({0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91, 0x1d, 0x84,
                 0x38, 0xdd})},
        {"number into text", text(20), int32_t{42}, std::string("42")},
        {"double into text", text(20), 0.1, std::string("0.1")},
        {"no value for Yes/No is No", column(ColumnType::Boolean, 1), jet::Null{}, false},
    };
    for (const auto version : {JetVersion::Jet3, JetVersion::Jet4}) {
        for (const Case& c : cases) {
            // Each given value is encoded, then decoded with the mask bit it yields, and compared
            // against the stored kind rather than the given one.
            const Bytes bytes = encode(version, c.column, c.given);
            const Value back =
                decode(version, c.column, bytes, jet::nullMaskBit(c.column, c.given));
            EXPECT_EQ(back, c.stored) << c.what << ": " << describe(back);
        }
    }
}

// One expected refusal; message is a substring the error must contain after its column prefix.
struct Refusal {
    const char* what;
    JetVersion version;
    Column column;
    Value value;
    const char* message;
};

// googletest calls this to print the parameter, so a failing instance is reported by its what
// text.
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.what;
}

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreInvalidArgumentNamingTheColumn) {
    const Refusal& r = GetParam();
    auto bytes = jet::encodeField(r.version, r.column, r.value, 1252);
    ASSERT_FALSE(bytes.isOk());
    EXPECT_EQ(bytes.status().code(), jet::Status::Code::InvalidArgument);
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the column's name.
    EXPECT_EQ(bytes.status().message().rfind("column \"Field\": ", 0), 0u)
        << bytes.status().message();
    EXPECT_NE(bytes.status().message().find(r.message), std::string::npos)
        << bytes.status().message();
}

const JetVersion J3 = JetVersion::Jet3;
const JetVersion J4 = JetVersion::Jet4;

// text(10) under Jet 4 holds 10 / 2 = 5 characters, and a character above U+FFFF counts as two, so
// "abcd" plus one such character is 6. "1e18" needs 19 digits. 1e39 exceeds the largest float, and
// 1e20 exceeds what 64-bit ten-thousandths can hold. 2021 is no leap year, and years must be at
// least 100.
INSTANTIATE_TEST_SUITE_P(
    Encode, Refusals,
    testing::Values(
        // Jet 3 counts bytes, Jet 4 characters (half the declared bytes).
        Refusal{"Jet 3 text too long", J3, text(5), std::string("abcdef"),
                "the text is 6 characters long, the column holds at most 5"},
        Refusal{"Jet 4 text too long", J4, text(10), std::string("abcdef"),
                "6 characters long, the column holds at most 5"},
        Refusal{"Jet 4 text too long by a surrogate pair", J4, text(10),
                std::string("abcd\xF0\x9F\x98\x80"), "6 characters long"},
        Refusal{"character outside code page 1252", J3, text(50), std::string("\xD0\x96"),
                "U+0416) cannot be stored in code page 1252"},
        Refusal{"invalid UTF-8", J4, text(50), std::string("\xC3"), "not valid UTF-8"},
        Refusal{"not a number", J4, column(ColumnType::Long, 4), std::string("12a"),
                "\"12a\" is not a number"},
        Refusal{"empty text for a number", J3, column(ColumnType::Integer, 2), std::string(),
                "\"\" is not a number"},
        Refusal{"fraction for a Long", J4, column(ColumnType::Long, 4), 1.5,
                "1.5 is not a whole number"},
        Refusal{"Byte over 255", J4, column(ColumnType::Byte, 1), int32_t{256},
                "256 is out of range for a Byte column (0 to 255)"},
        Refusal{"negative Byte", J3, column(ColumnType::Byte, 1), std::string("-1"),
                "out of range for a Byte column"},
        Refusal{"Integer overflow", J4, column(ColumnType::Integer, 2), int32_t{40000},
                "out of range for an Integer column (-32768 to 32767)"},
        Refusal{"Long overflow", J4, column(ColumnType::Long, 4), std::string("3000000000"),
                "out of range"},
        Refusal{"Currency decimals", J4, column(ColumnType::Currency, 8), std::string("1.23456"),
                "has more than 4 decimal places"},
        Refusal{"Currency overflow", J4, column(ColumnType::Currency, 8), 1e20,
                "out of range for a Currency column"},
        Refusal{"Numeric precision", J4, numeric(18, 0), std::string("1e18"),
                "needs more than the column's 18 digits"},
        Refusal{"Numeric decimals", J4, numeric(18, 0), std::string("1.5"),
                "more than 0 decimal places"},
        Refusal{"Single overflow", J4, column(ColumnType::Single, 4), 1e39,
                "out of range for a Single column"},
        Refusal{"infinity as text", J4, column(ColumnType::Double, 8), std::string("inf"),
                "is not a number"},
        Refusal{"not finite for Currency", J4, column(ColumnType::Currency, 8),
                std::numeric_limits<double>::quiet_NaN(), "not finite"},
        Refusal{"Yes/No into a number", J4, column(ColumnType::Long, 4), true,
                "a Yes/No value cannot be stored in a Long Integer column"},
        Refusal{"text into Yes/No", J4, column(ColumnType::Boolean, 1), std::string("yes"),
                "a text cannot be stored in a Boolean column"},
        Refusal{"bytes into text", J4, text(10), jet::Bytes{1}, "binary data cannot be stored"},
        Refusal{"date into a number", J3, column(ColumnType::Double, 8), jet::DateTime{1},
                "a date cannot be stored"},
        Refusal{"impossible date", J4, column(ColumnType::DateTime, 8),
                std::string("2021-02-29 00:00:00"), "is not a date"},
        Refusal{"year before 100", J4, column(ColumnType::DateTime, 8), std::string("0099-12-31"),
                "is not a date"},
        Refusal{"bad GUID", J4, column(ColumnType::Guid, 16), std::string("{1234}"),
                "is not a GUID"},
        Refusal{"Binary too long", J4, column(ColumnType::Binary, 4, 0x02), jet::Bytes(5, 0),
                "5 bytes long, the column holds at most 4"}));

// Jet 4 compresses text when the column allows it and every character is in
// U+0001-U+00FF and there are more than two; memos only up to 1024 characters.
std::string repeated(const std::string& text, size_t times) {
    // Joins times copies of text; used to build memos that are longer in bytes than in characters.
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ValueCodec, Jet4CompressionFollowsTheColumnAndLength) {
    struct Case {
        const char* what;
        Column column;
        std::string value;
        bool compressed;
    };
    // "ab" stays uncompressed, since two characters are not more than two. 1024 copies of a
    // two-byte UTF-8 character make 2048 bytes but only 1024 characters, so they still compress.
    const std::vector<Case> cases = {
        {"flag set", text(100), "abc", true},
        {"no flag", text(100, 0), "abc", false},
        {"two characters", text(100), "ab", false},
        {"memo of 1024", memo(), std::string(1024, 'm'), true},
        {"memo of 1025", memo(), std::string(1025, 'm'), false},
        // Counted in characters, not bytes.
        {"memo of 1024 two-byte", memo(), repeated("\xC3\xA9", 1024), true},
        {"memo of 1025 two-byte", memo(), repeated("\xC3\xA9", 1025), false},
        {"memo without flag", memo(0), std::string(10, 'm'), false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = encode(J4, c.column, c.value);
        // Compressed output is recognised by its FF FE prefix; anything shorter than two bytes
        // counts as uncompressed.
        const bool compressed = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
        EXPECT_EQ(compressed, c.compressed) << c.what;
    }
}

// Fixed-length text takes its whole width, filled up with spaces.
TEST(ValueCodec, FixedTextFillsItsWidthWithSpaces) {
    Column fixed4 = text(4);
    fixed4.flags = 0x03;
    // Jet 4 text(4) holds two characters of two bytes each. These short values stay uncompressed,
    // so "N" becomes N 0 followed by a space and 0.
    EXPECT_EQ(encode(J4, fixed4, std::string("N")), Bytes({'N', 0, ' ', 0}));
    EXPECT_EQ(encode(J4, fixed4, std::string("No")), Bytes({'N', 0, 'o', 0}));
    Column fixed3 = text(3, 0);
    fixed3.flags = 0x03;
    // Jet 3 stores one byte per character, so the 3-byte column is filled with two spaces.
    EXPECT_EQ(encode(J3, fixed3, std::string("N")), Bytes({'N', ' ', ' '}));
}

// Null leaves no bytes and a clear mask bit for fixed, text, memo and numeric columns alike;
// Boolean instead uses the bit for its value.
TEST(ValueCodec, NullEncodesToNoBytesAndAClearMaskBit) {
    for (const Column& c : {column(ColumnType::Long, 4), text(10), memo(), numeric(18, 0)}) {
        EXPECT_TRUE(encode(J4, c, jet::Null{}).empty());
        EXPECT_FALSE(jet::nullMaskBit(c, jet::Null{}));
    }
    EXPECT_TRUE(jet::nullMaskBit(column(ColumnType::Boolean, 1), true));
    EXPECT_FALSE(jet::nullMaskBit(column(ColumnType::Boolean, 1), false));
}

// --- Real files -----------------------------------------------------------------

// Table1's two rows, as mdbtools reads them, in both versions.
TEST(ValueCodec, DecodesTheRealTable1Rows) {
    for (const char* name : {"testV1997.mdb", "testV2000.mdb"}) {
        SCOPED_TRACE(name);
        const codectest::RawFixture file(name);
        const uint32_t tdef = file.findTable("Table1");
        const jet::TableDef def = file.tableDef(tdef);
        std::vector<std::vector<Value>> rows;
        for (const auto& raw : file.rows(tdef)) {
            // splitRow cuts each raw row into per-column fields, each with a present flag, which
            // decode then turns into values.
            auto fields = jet::splitRow(file.version(), def, raw.bytes);
            ASSERT_TRUE(fields.isOk());
            std::vector<Value> values;
            for (std::size_t i = 0; i < def.columns.size(); ++i) {
                values.push_back(decode(file.version(), def.columns[i],
                                        Bytes((*fields)[i].bytes.begin(), (*fields)[i].bytes.end()),
                                        (*fields)[i].present));
            }
            rows.push_back(values);
        }
        // 27293 and 29932 are Date/Time day counts, and Currency 35000 is 3.50.
        const std::vector<Value> full = {
            std::string("abcdefg"), std::string("hijklmnop"), uint8_t{2},
            int16_t{222},           int32_t{333333333},       444.555,
            jet::DateTime{27293},   jet::Currency{35000},     true};
        const std::vector<Value> small = {std::string("a"),     std::string("b"), uint8_t{0},
                                          int16_t{0},           int32_t{0},       0.0,
                                          jet::DateTime{29932}, jet::Currency{0}, false};
        ASSERT_EQ(rows.size(), 2u);
        // The rows may come back in either order, so both orders are accepted.
        EXPECT_TRUE((rows[0] == full && rows[1] == small) || (rows[0] == small && rows[1] == full));
    }
}

// Every value Access stored in the fixtures, decoded and encoded again, gives
// Access's bytes back: the encoders choose sizes, byte order and Jet 4
// compression as Access does (the one known difference is skipped below).
TEST(ValueCodec, ReencodingRealValuesGivesAccessBytesBack) {
    // Counts the values compared per type, so the closing checks show that the loop compared many
    // values rather than skipping them all.
    std::map<ColumnType, int> checked;
    for (const char* name : codectest::kAllFixtures) {
        SCOPED_TRACE(name);
        const codectest::RawFixture file(name);
        for (const uint32_t tdef : file.allTableDefPages()) {
            const jet::TableDef def = file.tableDef(tdef);
            for (const auto& row : file.rows(tdef)) {
                auto fields = jet::splitRow(file.version(), def, row.bytes);
                ASSERT_TRUE(fields.isOk());
                for (std::size_t i = 0; i < def.columns.size(); ++i) {
                    const Column& c = def.columns[i];
                    const jet::RawField& field = (*fields)[i];
                    const bool knownType = std::string(jet::columnTypeName(c.type)) != "Unknown";
                    // Absent fields have no bytes to compare, Boolean values live only in the mask
                    // bit, and unknown types have no encoder to check.
                    if (!field.present || c.type == ColumnType::Boolean || !knownType) continue;
                    Bytes stored(field.bytes.begin(), field.bytes.end());
                    if (c.isLongValue()) {
                        // Long values are compared as assembled data, read through the fixture's
                        // row fetcher, because that is what encodeField produces for them.
                        stored =
                            jet::readLongValue(field.bytes, file.longValueRowFetcher()).value();
                    }
                    const Value value = c.isLongValue()
                                            ? jet::decodeLongValue(file.version(), c, stored, 1252)
                                            : decode(file.version(), c, stored);
                    // Access also compressed three short inline memos in columns
                    // without the compression flag; we compress by the flag only.
                    const bool compressedWithoutFlag =
                        c.type == ColumnType::Memo && (c.extraFlags & 0x01) == 0 &&
                        stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
                    if (compressedWithoutFlag) continue;
                    // Re-encoding must give exactly the bytes Access stored, including size, byte
                    // order and the choice to compress.
                    auto again = jet::encodeField(file.version(), c, value, 1252);
                    ASSERT_TRUE(again.isOk()) << c.name << ": " << again.status().message();
                    EXPECT_EQ(*again, stored) << c.name << " = " << describe(value);
                    ++checked[c.type];
                }
            }
        }
    }
    // These floors fail if the loop compared too few Text or Long values.
    EXPECT_GT(checked[ColumnType::Text], 1000);
    EXPECT_GT(checked[ColumnType::Long], 500);
}

}  // namespace
