// Index keys of the non-text types and of compound keys: entries copied from
// real Access files (testIndexCodesV1997, testV2000, fixedTextTestV2000), the
// order the bytes must sort in, and the keys refused with a message.
#include "jet/indexes/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using jet::Column;
using jet::ColumnType;
using jet::IndexColumn;
using jet::JetVersion;
using jet::Status;
using jet::Value;

// Turns a spaced hex string into bytes, taking digits two at a time and skipping spaces, so "7f 80
// 00" gives {0x7F, 0x80, 0x00}. A lone digit left over at the end is dropped. guidOf also uses it
// for unspaced strings.
std::vector<uint8_t> hexBytes(std::string_view hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex) {
        if (c == ' ') continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

// Formats bytes as lowercase two-digit hex joined by single spaces, with the trailing space
// removed; empty input gives an empty string. Keys are compared as these strings, so a failing key
// prints in the same form as the expected one.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Holds two digits, the space and snprintf's terminating NUL.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The column gets the general sort order and code page 1252, and sortVersion keeps its default. A
// text column built here therefore gets past the sort and code-page checks, and the refusal cases
// change one of these through the with* helpers.
Column column(std::string name, ColumnType type, uint16_t number) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    c.sortOrder = jet::kGeneralSortOrder;
    c.codePage = 1252;  // as Jet 3 stores it; Jet 4 leaves it unused
    return c;
}

// The column is numbered 0, the index refers to number 0 in the given direction, and the row holds
// the one value at position 0. The result is that value's key segment with nothing around it.
jet::Result<std::vector<uint8_t>> keyOf(JetVersion version, ColumnType type, bool ascending,
                                        const Value& value) {
    std::vector<Column> columns{column("data", type, 0)};
    std::vector<IndexColumn> key{{0, ascending}};
    std::vector<Value> row{value};
    return jet::buildIndexKey(version, "DataIndex", key, columns, row);
}

// Lets a case give the exact bits Access stored, with no decimal rounding in between.
double doubleFromBits(uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// Copies the stored bytes into the Guid in file order. The key reverses the first 4, next 2 and
// next 2 bytes, then writes all 16 as two 8-byte binary segments. For 7b9bc40f56e62842... the key
// reads 0f c4 9b 7b e6 56 42 28, then the marker 09, then ae dc df 8b df 4c 4a 64, then the last
// segment's length 08. Descending inverts every byte except the 09 marker.
jet::Guid guidOf(std::string_view storedHex) {
    jet::Guid g;
    auto bytes = hexBytes(storedHex);
    std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
    return g;
}

// One expected key: the value, column type, version and direction it is built with, and the key in
// hexBytes form. The what field names the generated test.
struct KeyCase {
    const char* what;
    JetVersion version;
    ColumnType type;
    bool ascending;
    Value value;
    const char* key;
};

class SingleColumnKey : public testing::TestWithParam<KeyCase> {};

// A refused key fails with buildIndexKey's message; otherwise the built key and the expected bytes
// are compared as hex strings.
TEST_P(SingleColumnKey, MatchesAccess) {
    const KeyCase& c = GetParam();
    auto key = keyOf(c.version, c.type, c.ascending, c.value);
    ASSERT_TRUE(key.isOk()) << key.status().message();
    EXPECT_EQ(hexOf(*key), hexOf(hexBytes(c.key)));
}

// An ascending column's segment starts with 7f and a descending one with 80. A Null is the single
// byte 00 ascending or ff descending, with no 7f/80 flag before it.
constexpr auto J3 = JetVersion::Jet3;
constexpr auto J4 = JetVersion::Jet4;
// Integer, Long and Currency are written big-endian with the sign bit flipped, and descending then
// inverts every byte. Long 0x1277CC57 becomes 92 77 cc 57, then 6d 88 33 a8; Integer -1 becomes 7f
// ff, then 80 00. Byte is written unchanged, so 0xC7 descending is just inverted to 38.
constexpr bool Asc = true;
// Single, Double and DateTime flip only the sign bit of a non-negative value and invert all bits
// of a negative one; descending inverts again. The date C0 F4 A3 50 00... gives 3f 0b 5c af ff...,
// and 0.0 descending gives 7f ff ff ff. Yes/No writes 00 for Yes and ff for No ascending, inverted
// when descending.
constexpr bool Desc = false;

// Values and keys as Access stored them.
INSTANTIATE_TEST_SUITE_P(
    RealEntries, SingleColumnKey,
    testing::Values(
        KeyCase{"LongTwo", J4, ColumnType::Long, Asc, int32_t{2}, "7f 80 00 00 02"},
        KeyCase{"LongTablesContainer", J4, ColumnType::Long, Asc, int32_t{0x0F000001},
                "7f 8f 00 00 01"},
        KeyCase{"LongSmallest", J3, ColumnType::Long, Asc, std::numeric_limits<int32_t>::min(),
                "7f 00 00 00 00"},
        KeyCase{"LongDesc", J3, ColumnType::Long, Desc, int32_t{0x1277CC57}, "80 6d 88 33 a8"},
        KeyCase{"LongDescSmallest", J3, ColumnType::Long, Desc, std::numeric_limits<int32_t>::min(),
                "80 ff ff ff ff"},
        KeyCase{"LongDescZero", J3, ColumnType::Long, Desc, int32_t{0}, "80 7f ff ff ff"},
        KeyCase{"NullAsc", J3, ColumnType::Byte, Asc, jet::Null{}, "00"},
        KeyCase{"NullDesc", J3, ColumnType::Integer, Desc, jet::Null{}, "ff"},
        KeyCase{"ByteAsc", J3, ColumnType::Byte, Asc, uint8_t{0x0D}, "7f 0d"},
        KeyCase{"ByteDesc", J3, ColumnType::Byte, Desc, uint8_t{0xC7}, "80 38"},
        KeyCase{"IntegerDesc", J3, ColumnType::Integer, Desc, int16_t{0x7945}, "80 06 ba"},
        KeyCase{"IntegerDescMinusOne", J3, ColumnType::Integer, Desc, int16_t{-1}, "80 80 00"},
        KeyCase{"IntegerDescNegative", J3, ColumnType::Integer, Desc, static_cast<int16_t>(0x8170),
                "80 fe 8f"},
        KeyCase{"CurrencyDescZero", J3, ColumnType::Currency, Desc, jet::Currency{0},
                "80 7f ff ff ff ff ff ff ff"},
        KeyCase{"CurrencyDescNegative", J3, ColumnType::Currency, Desc, jet::Currency{-11000},
                "80 80 00 00 00 00 00 2a f7"},
        KeyCase{"CurrencyDescPositive", J3, ColumnType::Currency, Desc,
                jet::Currency{0x000002D1679E0670}, "80 7f ff fd 2e 98 61 f9 8f"},
        KeyCase{"DoubleDescPositive", J3, ColumnType::Double, Desc,
                doubleFromBits(0x3FF199999999999A), "80 40 0e 66 66 66 66 66 65"},
        KeyCase{"DoubleDescNegative", J3, ColumnType::Double, Desc,
                doubleFromBits(0xBFF199999999999A), "80 bf f1 99 99 99 99 99 9a"},
        KeyCase{"DoubleDescZero", J3, ColumnType::Double, Desc, 0.0, "80 7f ff ff ff ff ff ff ff"},
        KeyCase{"SingleDescPositive", J3, ColumnType::Single, Desc,
                std::bit_cast<float>(uint32_t{0x3F8CCCCD}), "80 40 73 33 32"},
        KeyCase{"SingleDescNegative", J3, ColumnType::Single, Desc,
                std::bit_cast<float>(uint32_t{0xBF8CCCCD}), "80 bf 8c cc cd"},
        KeyCase{"SingleDescZero", J3, ColumnType::Single, Desc, 0.0f, "80 7f ff ff ff"},
        KeyCase{"DateNegative", J3, ColumnType::DateTime, Asc,
                jet::DateTime{doubleFromBits(0xC0F4A35000000000)}, "7f 3f 0b 5c af ff ff ff ff"},
        KeyCase{"DatePositive", J4, ColumnType::DateTime, Asc,
                jet::DateTime{doubleFromBits(0x40E39585457FCF74)}, "7f c0 e3 95 85 45 7f cf 74"},
        KeyCase{"YesAsc", J3, ColumnType::Boolean, Asc, true, "7f 00"},
        KeyCase{"NoAsc", J3, ColumnType::Boolean, Asc, false, "7f ff"},
        KeyCase{"YesDesc", J3, ColumnType::Boolean, Desc, true, "80 ff"},
        KeyCase{"NoDesc", J3, ColumnType::Boolean, Desc, false, "80 00"},
        KeyCase{"GuidAsc", J3, ColumnType::Guid, Asc, guidOf("7b9bc40f56e62842aedcdf8bdf4c4a64"),
                "7f 0f c4 9b 7b e6 56 42 28 09 ae dc df 8b df 4c 4a 64 08"},
        KeyCase{"GuidDesc", J3, ColumnType::Guid, Desc, guidOf("57a718d0a65d89419e30485031d4c252"),
                "80 2f e7 58 a8 a2 59 be 76 09 61 cf b7 af ce 2b 3d ad f7"}),
    [](const testing::TestParamInfo<KeyCase>& testInfo) { return testInfo.param.what; });

// Made-up values for the binary segments: lengths around the 8-byte boundary.
INSTANTIATE_TEST_SUITE_P(
    BinarySegments, SingleColumnKey,
    testing::Values(KeyCase{"ThreeBytes", J4, ColumnType::Binary, Asc, jet::Bytes{0xAA, 0xBB, 0xCC},
                            "7f aa bb cc 00 00 00 00 00 03"},
                    KeyCase{"EightBytes", J4, ColumnType::Binary, Asc,
                            jet::Bytes{1, 2, 3, 4, 5, 6, 7, 8}, "7f 01 02 03 04 05 06 07 08 08"},
                    KeyCase{"NineBytes", J3, ColumnType::Binary, Asc,
                            jet::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9},
                            "7f 01 02 03 04 05 06 07 08 09 09 00 00 00 00 00 00 00 01"},
                    KeyCase{"NineBytesDesc", J3, ColumnType::Binary, Desc,
                            jet::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9},
                            "80 fe fd fc fb fa f9 f8 f7 09 f6 ff ff ff ff ff ff ff fe"}),
    [](const testing::TestParamInfo<KeyCase>& testInfo) { return testInfo.param.what; });

// Keys of a type must sort as its values do, in both directions.
TEST(IndexKeyOrder, BytesSortAsTheValues) {
    // Each list is in increasing order and reaches the type's extremes, so adjacent pairs cross
    // the sign boundary and the widest gaps.
    const std::vector<Value> longs{std::numeric_limits<int32_t>::min(),
                                   int32_t{-70000},
                                   int32_t{-1},
                                   int32_t{0},
                                   int32_t{1},
                                   int32_t{65536},
                                   std::numeric_limits<int32_t>::max()};
    // Both infinities and values just either side of zero check that the sign handling holds
    // across the whole range.
    const std::vector<Value> doubles{
        -std::numeric_limits<double>::infinity(), -1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300,
        std::numeric_limits<double>::infinity()};
    const std::vector<Value> singles{-3.4e38f, -1.0f, -1e-38f, 0.0f, 1e-38f, 1.0f, 3.4e38f};
    const std::vector<Value> currencies{jet::Currency{INT64_MIN}, jet::Currency{-10000},
                                        jet::Currency{0}, jet::Currency{1},
                                        jet::Currency{INT64_MAX}};
    const std::vector<Value> integers{int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{255},
                                      int16_t{32767}};
    // Binary is cut into 8-byte segments. A full segment with more after it is followed by 09, and
    // the last segment is zero-padded to 8 and followed by its real length. {00} and {00,00}
    // therefore differ only in the final 01 vs 02. {1..8} ends 08 where {1..8,0} has the marker
    // 09, so the longer value sorts later.
    const std::vector<Value> binaries{jet::Bytes{0x00},
                                      jet::Bytes{0x00, 0x00},
                                      jet::Bytes{0x00, 0x01},
                                      jet::Bytes{1, 2, 3, 4, 5, 6, 7, 8},
                                      jet::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0},
                                      jet::Bytes{1, 2, 3, 4, 5, 6, 7, 9},
                                      jet::Bytes{0xFF}};
    // Holds a pointer so that the braced list in the loop copies no value vectors.
    struct Series {
        ColumnType type;
        const std::vector<Value>* values;
    };
    for (auto [type, values] :
         {Series{ColumnType::Long, &longs}, Series{ColumnType::Double, &doubles},
          Series{ColumnType::Single, &singles}, Series{ColumnType::Currency, &currencies},
          Series{ColumnType::Integer, &integers}, Series{ColumnType::Binary, &binaries}}) {
        for (bool ascending : {true, false}) {
            // Labels failures with type name and direction, since one loop walks six types in both
            // directions.
            SCOPED_TRACE(std::string(jet::columnTypeName(type)) + (ascending ? " asc" : " desc"));
            std::vector<std::vector<uint8_t>> keys;
            for (const Value& v : *values) {
                auto key = keyOf(JetVersion::Jet3, type, ascending, v);
                ASSERT_TRUE(key.isOk()) << key.status().message();
                keys.push_back(*key);
            }
            // Adjacent keys are compared with the vector's bytewise lexicographic operator<.
            // Ascending needs each key strictly below the next; descending only needs it not
            // below, so two equal keys in a descending series would still pass.
            for (size_t i = 1; i < keys.size(); ++i) {
                EXPECT_EQ(ascending, keys[i - 1] < keys[i])
                    << hexOf(keys[i - 1]) << " / " << hexOf(keys[i]);
            }
        }
    }
}

// MSysObjects' ParentIdName and fixture tables with a Long after a text.
TEST(IndexKeyCompound, ConcatenatesTheColumnsInIndexOrder) {
    // The index uses column numbers 1 and 2, so Id adds nothing. The key is ParentId's 7f 8f 00 00
    // 00 followed by Name's ascending text segment, which ends 01 00.
    std::vector<Column> columns{column("Id", ColumnType::Long, 0),
                                column("ParentId", ColumnType::Long, 1),
                                column("Name", ColumnType::Text, 2)};
    std::vector<Value> row{int32_t{7}, int32_t{0x0F000000}, std::string("DataAccessPages")};
    std::vector<IndexColumn> parentIdName{{1, true}, {2, true}};
    auto key = jet::buildIndexKey(JetVersion::Jet4, "ParentIdName", parentIdName, columns, row);
    ASSERT_TRUE(key.isOk()) << key.status().message();
    EXPECT_EQ(hexOf(*key), "7f 8f 00 00 00 7f 4f 4a 6d 4a 4a 4d 4d 51 6b 6b 66 4a 55 51 6b 01 00");

    // testIndexCodesV1997 Table12_desc_desc: both columns descending, NULL parts.
    std::vector<Column> t12{column("data1", ColumnType::Text, 0),
                            column("data2", ColumnType::Long, 1)};
    // Each segment takes its own column's flag and inversion. "stuff" with 13 gives the text part
    // ending ff, then 80 7f ff ff f2, where 13 is 80 00 00 0d inverted. Each Null is one ff byte
    // in its place.
    std::vector<IndexColumn> descDesc{{0, false}, {1, false}};
    struct Row {
        Value text;
        Value number;
        const char* key;
    };
    for (const Row& r :
         {Row{std::string("stuff"), int32_t{13}, "80 89 88 87 98 98 ff 80 7f ff ff f2"},
          Row{std::string("more"), jet::Null{}, "80 90 8d 8a 99 ff ff"},
          Row{jet::Null{}, int32_t{-45}, "ff 80 80 00 00 2c"},
          Row{jet::Null{}, jet::Null{}, "ff ff"}}) {
        // Values follow t12's order, so data1's value comes first and data2's second.
        std::vector<Value> values{r.text, r.number};
        auto k = jet::buildIndexKey(JetVersion::Jet3, "DataIndex", descDesc, t12, values);
        ASSERT_TRUE(k.isOk()) << k.status().message();
        EXPECT_EQ(hexOf(*k), hexOf(hexBytes(r.key)));
    }
}

// Index columns are looked up by number, not by position: b is number 3 at row position 1, and
// flag is number 5 at position 2.
TEST(IndexKeyCompound, AllNullKeysAreRecognised) {
    std::vector<Column> columns{column("a", ColumnType::Text, 0), column("b", ColumnType::Long, 3),
                                column("flag", ColumnType::Boolean, 5)};
    std::vector<IndexColumn> ab{{0, true}, {3, false}};
    std::vector<IndexColumn> withFlag{{0, true}, {5, true}};
    // In nulls, a and b are Null, so the ab index is all-null. The flag's false is still a value,
    // so an index that includes the flag is not.
    std::vector<Value> nulls{jet::Null{}, jet::Null{}, false};
    std::vector<Value> half{jet::Null{}, int32_t{1}, false};
    EXPECT_TRUE(jet::isAllNullKey(ab, columns, nulls));
    EXPECT_FALSE(jet::isAllNullKey(ab, columns, half));
    EXPECT_FALSE(jet::isAllNullKey(withFlag, columns, nulls));  // a Yes/No is never NULL
}

// Carries a whole Column so a case can change its sort order, sort version or code page, plus the
// expected status code and a fragment the message must contain.
struct RefusalCase {
    const char* what;
    JetVersion version;
    Column column;
    bool ascending;
    Value value;
    Status::Code code;
    const char* messagePart;
};

class RefusedKey : public testing::TestWithParam<RefusalCase> {};

// Builds a one-column key under the index name CardName and expects a refusal whose message names
// the index and contains the case's fragment. The index refers to the column by its number, which
// each case sets to 0.
TEST_P(RefusedKey, NamesIndexAndColumn) {
    const RefusalCase& c = GetParam();
    std::vector<Column> columns{c.column};
    std::vector<IndexColumn> key{{c.column.number, c.ascending}};
    std::vector<Value> row{c.value};
    auto result = jet::buildIndexKey(c.version, "CardName", key, columns, row);
    ASSERT_FALSE(result.isOk());
    EXPECT_EQ(result.status().code(), c.code);
    const std::string& message = result.status().message();
    EXPECT_NE(message.find("index 'CardName'"), std::string::npos) << message;
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
}

// These take the column by value and return the changed copy, so a case can override one of
// column()'s defaults inside a braced initializer.
Column withSortOrder(Column c, uint16_t sortOrder) {
    c.sortOrder = sortOrder;
    return c;
}

Column withSortVersion(Column c, uint8_t sortVersion) {
    c.sortVersion = sortVersion;
    return c;
}

Column withCodePage(Column c, uint16_t codePage) {
    c.codePage = codePage;
    return c;
}

// NotSupported covers keys the builder does not handle: Jet 4 descending text; Numeric, Memo and
// OLE columns (Numeric and OLE are refused even for Null); other sort orders; sort version 1; Jet
// 3 code page 1251; empty binary; and a NUL in Jet 3 text, kept inside the string by the length
// constructor. InvalidArgument covers values that do not fit: a string for a Long, and a lone 0xC3
// byte that is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKey,
    testing::Values(RefusalCase{"Jet4DescendingText", J4, column("Name", ColumnType::Text, 0), Desc,
                                std::string("x"), Status::Code::NotSupported, "descending text"},
                    RefusalCase{"Numeric", J4, column("Cost", ColumnType::Numeric, 0), Asc,
                                jet::Null{}, Status::Code::NotSupported, "Numeric"},
                    RefusalCase{"Memo", J3, column("CardText", ColumnType::Memo, 0), Asc,
                                std::string("x"), Status::Code::NotSupported, "Memo"},
                    RefusalCase{"Ole", J4, column("Picture", ColumnType::Ole, 0), Asc, jet::Null{},
                                Status::Code::NotSupported, "OLE"},
                    RefusalCase{"OtherSortOrder", J4,
                                withSortOrder(column("Name", ColumnType::Text, 0), 1053), Asc,
                                std::string("x"), Status::Code::NotSupported, "sort order 1053"},
                    RefusalCase{"Jet3OtherSortOrder", J3,
                                withSortOrder(column("Name", ColumnType::Text, 0), 1031), Asc,
                                std::string("x"), Status::Code::NotSupported, "sort order 1031"},
                    RefusalCase{"Jet4LaterSortVersion", J4,
                                withSortVersion(column("Name", ColumnType::Text, 0), 1), Asc,
                                std::string("x"), Status::Code::NotSupported, "sort version 1"},
                    RefusalCase{"Jet3OtherCodePage", J3,
                                withCodePage(column("Name", ColumnType::Text, 0), 1251), Asc,
                                std::string("x"), Status::Code::NotSupported, "code page 1251"},
                    RefusalCase{"EmptyBinary", J4, column("Blob", ColumnType::Binary, 0), Asc,
                                jet::Bytes{}, Status::Code::NotSupported, "empty binary"},
                    RefusalCase{"Jet3Nul", J3, column("Name", ColumnType::Text, 0), Asc,
                                std::string("a\0b", 3), Status::Code::NotSupported, "NUL"},
                    RefusalCase{"WrongValueKind", J4, column("Speed", ColumnType::Long, 0), Asc,
                                std::string("7"), Status::Code::InvalidArgument, "column 'Speed'"},
                    RefusalCase{"NotUtf8", J4, column("Name", ColumnType::Text, 0), Asc,
                                std::string("\xC3"), Status::Code::InvalidArgument, "UTF-8"}),
    [](const testing::TestParamInfo<RefusalCase>& testInfo) { return testInfo.param.what; });

// Number 4 names no column. checkIndexKeySupported, which takes no row, and buildIndexKey both
// answer NotFound.
TEST(IndexKeyColumns, UnknownColumnIsNotFound) {
    std::vector<Column> columns{column("Name", ColumnType::Text, 0)};
    std::vector<IndexColumn> key{{4, true}};
    EXPECT_EQ(jet::checkIndexKeySupported(JetVersion::Jet4, "Lost", key, columns).code(),
              Status::Code::NotFound);
    std::vector<Value> row{std::string("x")};
    auto result = jet::buildIndexKey(JetVersion::Jet4, "Lost", key, columns, row);
    EXPECT_EQ(result.status().code(), Status::Code::NotFound);
}

}  // namespace
