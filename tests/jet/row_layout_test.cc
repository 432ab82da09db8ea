// Row images: real rows from Access files split and rebuilt byte for byte,
// layouts built from scratch (jump tables, no variable columns, deleted
// columns), and damaged rows that must come back as Corruption.
#include "jet/tables/row_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/jet/raw_fixture_table.h"

namespace {

using jet::Column;
using jet::ColumnType;
using jet::JetVersion;
using jet::RawField;
using jet::TableDef;

// Hex written in groups for reading: "0400 2a000000 03" -> "04002a00000003".
std::string spaced(std::string_view groups) {
    std::string out;
    for (const char c : groups) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> fromHex(std::string_view groups) {
    const std::string hex = spaced(groups);
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string toHex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Column fixedColumn(std::string name, ColumnType type, uint16_t number, uint16_t offset,
                   uint16_t length) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    c.fixedOffset = offset;
    c.length = length;
    c.flags = 0x03;
    return c;
}

Column varColumn(std::string name, ColumnType type, uint16_t number, uint16_t varIndex,
                 uint16_t length = 255) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    c.varIndex = varIndex;
    c.length = length;
    c.flags = 0x02;
    return c;
}

TableDef tableOf(std::vector<Column> columns, uint16_t maxColumns, uint16_t varSlots) {
    TableDef def;
    def.name = "T";
    def.columns = std::move(columns);
    def.maxColumns = maxColumns;
    def.varColumnSlots = varSlots;
    return def;
}

// Fields that own their bytes, for building rows in tests.
struct Fields {
    std::vector<std::vector<uint8_t>> storage;
    std::vector<RawField> raw;
    explicit Fields(std::vector<std::pair<bool, std::vector<uint8_t>>> values) {
        storage.reserve(values.size());
        for (auto& [present, bytes] : values) {
            storage.push_back(std::move(bytes));
            raw.push_back({present, storage.back()});
        }
    }
};

std::vector<std::pair<bool, std::string>> snapshot(const std::vector<RawField>& fields) {
    std::vector<std::pair<bool, std::string>> out;
    for (const auto& f : fields) out.emplace_back(f.present, toHex(f.bytes));
    return out;
}

// --- Real rows --------------------------------------------------------------

struct ExampleRow {
    const char* fixture;  // first, so a failing case names its file
    const char* table;
    std::size_t length;
    const char* hex;    // count, fixed C D E F G H, var A B, offset table, mask
    const char* textA;  // raw bytes of column A and B
    const char* textB;
};

void PrintTo(const ExampleRow& r, std::ostream* out) {
    *out << r.fixture;
}

class ExampleRows : public testing::TestWithParam<ExampleRow> {};

// The two rows the format notes take apart: Table1's short row in Jet 4 and
// its 54-byte row in Jet 3.
TEST_P(ExampleRows, SplitAsTheNotesDescribeAndRebuildByteForByte) {
    const ExampleRow& example = GetParam();
    const codectest::RawFixture file(example.fixture);
    const uint32_t tdef = file.findTable(example.table);
    const TableDef def = file.tableDef(tdef);
    std::span<const uint8_t> found;
    for (const auto& row : file.rows(tdef)) {
        if (row.bytes.size() == example.length) found = row.bytes;
    }
    ASSERT_EQ(toHex(found), spaced(example.hex));

    auto fields = jet::splitRow(file.version(), def, found);
    ASSERT_TRUE(fields.isOk()) << fields.status().message();
    ASSERT_EQ(fields->size(), 9u);
    EXPECT_EQ(toHex((*fields)[0].bytes), example.textA);
    EXPECT_EQ(toHex((*fields)[1].bytes), example.textB);
    const auto* yesNo = def.findColumn("I");
    EXPECT_EQ((*fields)[static_cast<std::size_t>(yesNo - def.columns.data())].present,
              file.isJet3());
    EXPECT_EQ((*fields)[2].bytes.size(), 1u);  // C, a Byte

    auto rebuilt = jet::buildRow(file.version(), def, *fields);
    ASSERT_TRUE(rebuilt.isOk()) << rebuilt.status().message();
    EXPECT_EQ(toHex(*rebuilt), spaced(example.hex));
}

INSTANTIATE_TEST_SUITE_P(
    FormatNotes, ExampleRows,
    testing::Values(ExampleRow{"testV2000.mdb", "Table1", 47,
                               "0900 00 0000 00000000 0000000000000000 00000000003bdd40 "
                               "0000000000000000 6100 6200 2500 2300 2100 0200 ff00",
                               "6100", "6200"},
                    ExampleRow{
                        "testV1997.mdb", "Table1", 54,
                        "09 02 de00 5543de13 7b14ae47e1c87b40 0000000040a7da40 b888000000000000 "
                        "61626364656667 68696a6b6c6d6e6f70 30 27 20 02 ff01",
                        "61626364656667", "68696a6b6c6d6e6f70"}));

// A 290-byte Jet 3 row needs one jump byte, but none of its offsets reaches
// byte 256 (the length lies in its tail), so the byte is the dummy 0xFF.
TEST(RowLayout, Jet3RowWithDummyJumpByteRebuildsByteForByte) {
    const codectest::RawFixture file("test2V1997.mdb");
    const uint32_t tdef = file.findTable("MSP_PROJECTS");
    const TableDef def = file.tableDef(tdef);
    const auto rows = file.rows(tdef);
    ASSERT_EQ(rows.size(), 1u);
    const auto row = rows[0].bytes;
    ASSERT_EQ(row.size(), 290u);
    const std::size_t maskSize = (row[0] + 7u) / 8u;
    EXPECT_EQ(row[row.size() - maskSize - 2], 0xFF);  // J_1, next to the slot count

    auto fields = jet::splitRow(JetVersion::Jet3, def, row);
    ASSERT_TRUE(fields.isOk()) << fields.status().message();
    auto rebuilt = jet::buildRow(JetVersion::Jet3, def, *fields);
    ASSERT_TRUE(rebuilt.isOk()) << rebuilt.status().message();
    ASSERT_EQ(rebuilt->size(), row.size());
    // Byte for byte, except the stale bytes Access left under NULL fixed columns.
    std::vector<uint8_t> expected(row.begin(), row.end());
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        if (c.isFixed() && !(*fields)[i].present && c.type != ColumnType::Boolean) {
            std::fill_n(expected.begin() + 1 + c.fixedOffset, c.length, 0);
        }
    }
    EXPECT_EQ(toHex(*rebuilt), toHex(expected));
}

// Bytes Access left between the variable data and a Jet 4 row's offset table
// (the eod field names an end below the field itself): [end, eod field).
std::pair<std::size_t, std::size_t> jet4Padding(const TableDef& def, std::span<const uint8_t> row) {
    if (def.varColumnSlots == 0) return {0, 0};
    const std::size_t maskStart = row.size() - (codectest::RawFixture::u16(row, 0) + 7u) / 8u;
    const std::size_t slots = codectest::RawFixture::u16(row, maskStart - 2);
    const std::size_t eodPos = maskStart - 4 - 2 * slots;
    return {codectest::RawFixture::u16(row, eodPos), eodPos};
}

// Every row of every table (system tables included) in every fixture splits,
// and rebuilding it gives Access's bytes back. Rows of tables with deleted
// columns or of an older layout only have to read back the same; stale bytes
// under NULL fixed columns and Jet 4 padding are not written again.
TEST(RowLayout, EveryFixtureRowSplitsAndRebuildsAsAccessWroteIt) {
    std::size_t rowsSeen = 0;
    std::size_t identical = 0;
    for (const char* name : codectest::kAllFixtures) {
        SCOPED_TRACE(name);
        const codectest::RawFixture file(name);
        for (const uint32_t tdef : file.allTableDefPages()) {
            const TableDef def = file.tableDef(tdef);
            SCOPED_TRACE("table at page " + std::to_string(tdef));
            const bool hasGaps = def.columns.size() != def.maxColumns;
            // Split into again and again, as a cursor does: nothing of the
            // row before may stay in it.
            std::vector<jet::RawField> reused;
            for (const auto& row : file.rows(tdef)) {
                ++rowsSeen;
                auto fields = jet::splitRow(file.version(), def, row.bytes);
                ASSERT_TRUE(fields.isOk()) << fields.status().message();
                ASSERT_TRUE(jet::splitRowInto(file.version(), def, row.bytes, reused).isOk());
                EXPECT_EQ(snapshot(reused), snapshot(*fields));
                auto rebuilt = jet::buildRow(file.version(), def, *fields);
                ASSERT_TRUE(rebuilt.isOk()) << rebuilt.status().message();
                auto again = jet::splitRow(file.version(), def, *rebuilt);
                ASSERT_TRUE(again.isOk()) << again.status().message();
                EXPECT_EQ(snapshot(*again), snapshot(*fields));

                const bool olderLayout =
                    (file.isJet3() ? row.bytes[0] : codectest::RawFixture::u16(row.bytes, 0)) !=
                    def.maxColumns;
                if (hasGaps || olderLayout) continue;
                std::vector<uint8_t> expected(row.bytes.begin(), row.bytes.end());
                // Access leaves stale bytes in the fixed space of NULL columns;
                // a rebuilt row has zeros there.
                for (std::size_t i = 0; i < def.columns.size(); ++i) {
                    const Column& c = def.columns[i];
                    if (!c.isFixed() || (*fields)[i].present || c.type == ColumnType::Boolean)
                        continue;
                    const std::size_t start = (file.isJet3() ? 1u : 2u) + c.fixedOffset;
                    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(start), c.length, 0);
                }
                if (!file.isJet3()) {
                    const auto [end, eodField] = jet4Padding(def, row.bytes);
                    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(end),
                                   expected.begin() + static_cast<std::ptrdiff_t>(eodField));
                }
                EXPECT_EQ(toHex(*rebuilt), toHex(expected))
                    << "row " << int(row.ref.slot) << " on page " << row.ref.page;
                if (toHex(*rebuilt) == toHex(expected)) ++identical;
            }
        }
    }
    EXPECT_GT(rowsSeen, 1000u);
    EXPECT_GT(identical, rowsSeen * 9 / 10);
}

// --- Layouts built from scratch ----------------------------------------------

// Yes/No keeps its value in the null mask and a table without variable
// columns has no offset table at all: count, fixed area, mask.
TEST(RowLayout, TableWithoutVariableColumnsIsCountFixedAreaAndMask) {
    const TableDef def = tableOf({fixedColumn("Id", ColumnType::Long, 0, 0, 4),
                                  fixedColumn("Flag", ColumnType::Boolean, 1, 0, 1),
                                  fixedColumn("Other", ColumnType::Boolean, 2, 0, 1),
                                  fixedColumn("Cost", ColumnType::Integer, 3, 4, 2)},
                                 4, 0);
    const Fields fields({{true, {0x2A, 0, 0, 0}}, {true, {}}, {false, {}}, {false, {}}});
    struct Case {
        JetVersion version;
        const char* hex;
    };
    for (const Case& c : {Case{JetVersion::Jet3, "04 2a000000 0000 03"},
                          Case{JetVersion::Jet4, "0400 2a000000 0000 03"}}) {
        auto row = jet::buildRow(c.version, def, fields.raw);
        ASSERT_TRUE(row.isOk()) << row.status().message();
        EXPECT_EQ(toHex(*row), spaced(c.hex));
        auto split = jet::splitRow(c.version, def, *row);
        ASSERT_TRUE(split.isOk()) << split.status().message();
        EXPECT_EQ(snapshot(*split), snapshot(fields.raw));
    }
}

// A table whose columns 1 and 4 were deleted: rows keep the deleted fixed
// column's space and the deleted variable column's slot. A rebuilt row keeps
// both, empty, with their mask bits clear.
TEST(RowLayout, DeletedColumnsKeepTheirSpaceAndSlot) {
    const codectest::RawFixture file("delColTestV2000.mdb");
    const uint32_t tdef = file.findTable("Table1");
    const TableDef def = file.tableDef(tdef);
    ASSERT_EQ(def.maxColumns, 6u);
    ASSERT_EQ(def.columns.size(), 4u);
    const auto rows = file.rows(tdef);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(toHex(rows[0].bytes),
              spaced("0600 00000000 01000000 02000000 fffe666f6f fffe666f6f5f64656c65746564 "
                     "fffe666f6f32 2600 2000 1300 0e00 0300 3f"));

    auto fields = jet::splitRow(JetVersion::Jet4, def, rows[0].bytes);
    ASSERT_TRUE(fields.isOk()) << fields.status().message();
    EXPECT_EQ(toHex((*fields)[1].bytes), "02000000");      // id2, column 2
    EXPECT_EQ(toHex((*fields)[3].bytes), "fffe666f6f32");  // data2, slot 2

    auto rebuilt = jet::buildRow(JetVersion::Jet4, def, *fields);
    ASSERT_TRUE(rebuilt.isOk()) << rebuilt.status().message();
    EXPECT_EQ(
        toHex(*rebuilt),
        spaced(
            "0600 00000000 00000000 02000000 fffe666f6f fffe666f6f32 1900 1300 1300 0e00 0300 2d"));
}

// Columns added after a row was written (a higher column number than the
// row's count, a slot past its slot count) read as NULL.
TEST(RowLayout, ColumnsNewerThanTheRowAreNull) {
    const codectest::RawFixture file("testV2000.mdb");
    const uint32_t tdef = file.findTable("Table1");
    TableDef def = file.tableDef(tdef);
    def.columns.push_back(fixedColumn("Added", ColumnType::Long, 9, 31, 4));
    def.columns.push_back(varColumn("AddedText", ColumnType::Text, 10, 2));
    def.maxColumns = 11;
    def.varColumnSlots = 3;
    for (const auto& row : file.rows(tdef)) {
        auto fields = jet::splitRow(JetVersion::Jet4, def, row.bytes);
        ASSERT_TRUE(fields.isOk()) << fields.status().message();
        EXPECT_FALSE((*fields)[9].present);
        EXPECT_FALSE((*fields)[10].present);
        EXPECT_TRUE((*fields)[0].present);
    }
}

// A Jet 3 table with a 4-byte fixed area and variable columns of the given
// sizes, all present.
struct Jet3Row {
    TableDef def;
    Fields fields;
};

Jet3Row jet3RowWithVarSizes(std::vector<std::size_t> sizes, uint16_t fixedLength = 4) {
    std::vector<Column> columns = {fixedColumn("Fixed", ColumnType::Binary, 0, 0, fixedLength)};
    std::vector<std::pair<bool, std::vector<uint8_t>>> values = {
        {true, std::vector<uint8_t>(fixedLength, 0x11)}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto number = static_cast<uint16_t>(i + 1);
        columns.push_back(varColumn("V" + std::to_string(i), ColumnType::Binary, number,
                                    static_cast<uint16_t>(i)));
        values.push_back(
            {sizes[i] > 0, std::vector<uint8_t>(sizes[i], static_cast<uint8_t>(0x20 + i))});
    }
    const auto count = static_cast<uint16_t>(columns.size());
    return {tableOf(std::move(columns), count, static_cast<uint16_t>(sizes.size())),
            Fields(std::move(values))};
}

// Jet 3 offsets are one byte; a row of L bytes carries (L - 1) / 256 jump
// bytes naming, per 256-byte boundary, the first offset entry past it. Rows
// around each boundary, and long ones with several jumps, read back whole.
TEST(RowLayout, Jet3JumpTableAroundEveryBoundary) {
    // Row length = 1 + 4 + data + (slots + 1) + jumps + 1 + mask.
    for (std::size_t data = 200; data <= 1990; data += (data < 600 ? 1 : 37)) {
        const std::size_t half = data / 2;
        Jet3Row r = jet3RowWithVarSizes({half, 0, data - half});
        auto row = jet::buildRow(JetVersion::Jet3, r.def, r.fields.raw);
        ASSERT_TRUE(row.isOk()) << row.status().message();
        const std::size_t jumps = (row->size() - 1) / 256;
        ASSERT_EQ(row->size(), 1 + 4 + data + 4 + jumps + 1 + 1) << "data " << data;
        auto split = jet::splitRow(JetVersion::Jet3, r.def, *row);
        ASSERT_TRUE(split.isOk()) << "data " << data << ": " << split.status().message();
        ASSERT_EQ(snapshot(*split), snapshot(r.fields.raw)) << "data " << data;
    }
}

TEST(RowLayout, Jet3JumpBytesNameTheFirstEntryPastEachBoundary) {
    // Offsets 5, 205, 405, 605 (eod): boundary 256 is first reached by entry
    // 2, boundary 512 by entry 3. 613 bytes, so two jump bytes: J_2 J_1.
    Jet3Row r = jet3RowWithVarSizes({200, 200, 200});
    auto row = jet::buildRow(JetVersion::Jet3, r.def, r.fields.raw);
    ASSERT_TRUE(row.isOk()) << row.status().message();
    ASSERT_EQ(row->size(), 613u);
    // eod, slot 2, slot 1, slot 0 (low bytes), J_2, J_1, count, mask.
    EXPECT_EQ(toHex(std::span<const uint8_t>(*row).subspan(605)),
              spaced("5d 95 cd 05 03 02 03 0f"));

    // Offsets that stay below 256 in a row longer than 256 bytes: dummy jump.
    Jet3Row tail = jet3RowWithVarSizes({1, 0, 0, 0, 0}, 250);
    row = jet::buildRow(JetVersion::Jet3, tail.def, tail.fields.raw);
    ASSERT_TRUE(row.isOk()) << row.status().message();
    ASSERT_EQ(row->size(), 261u);
    EXPECT_EQ((*row)[row->size() - 3], 0xFF);
    auto split = jet::splitRow(JetVersion::Jet3, tail.def, *row);
    ASSERT_TRUE(split.isOk()) << split.status().message();
    EXPECT_EQ(snapshot(*split), snapshot(tail.fields.raw));
}

// Real jump entries never occur in the Access samples, so rows that need one
// to five are written into a copy of a Jet 3 file and read back by mdbtools,
// the independent reader.
TEST(RowLayout, Jet3RowsWithJumpTablesReadBackInMdbtools) {
    if (!codectest::haveMdbtools()) GTEST_SKIP() << "mdbtools is not installed";
    const testsupport::ScratchDir scratch;
    const auto path = scratch.copyFixture("test2V1997.mdb");
    codectest::RawFixture original("test2V1997.mdb");
    const uint32_t tdef = original.findTable("MSP_PROJECTS");
    const TableDef def = original.tableDef(tdef);
    const auto rows = original.rows(tdef);
    ASSERT_EQ(rows.size(), 1u);
    const uint32_t pageNumber = rows[0].ref.page;
    auto fields = jet::splitRow(JetVersion::Jet3, def, rows[0].bytes);
    ASSERT_TRUE(fields.isOk());

    const char* const texts[] = {"PROJ_NAME",         "PROJ_PROJECT",    "PROJ_DATA_SOURCE",
                                 "PROJ_CHECKEDOUTBY", "PROJ_MACHINE_ID", "PROJ_VERSION"};
    for (const std::size_t fill : {10u, 60u, 120u, 180u, 255u}) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        std::vector<RawField> changed = *fields;
        std::vector<std::string> values;
        values.reserve(std::size(texts));
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            const Column* column = def.findColumn(texts[t]);
            ASSERT_NE(column, nullptr);
            values.push_back(std::string(std::min<std::size_t>(fill, column->length),
                                         static_cast<char>('A' + t)));
            const auto index = static_cast<std::size_t>(column - def.columns.data());
            changed[index] = {true,
                              std::span(reinterpret_cast<const uint8_t*>(values.back().data()),
                                        values.back().size())};
        }
        auto row = jet::buildRow(JetVersion::Jet3, def, changed);
        ASSERT_TRUE(row.isOk()) << row.status().message();

        // The table's only data page, holding just this row.
        std::vector<uint8_t> page(2048, 0);
        const auto old = original.page(pageNumber);
        std::copy(old.begin(), old.begin() + 8, page.begin());
        const std::size_t start = page.size() - row->size();
        const std::size_t freeSpace = page.size() - 10 - 2 - row->size();
        page[2] = static_cast<uint8_t>(freeSpace & 0xFF);
        page[3] = static_cast<uint8_t>(freeSpace >> 8);
        page[8] = 1;
        page[10] = static_cast<uint8_t>(start & 0xFF);
        page[11] = static_cast<uint8_t>(start >> 8);
        std::copy(row->begin(), row->end(), page.begin() + static_cast<std::ptrdiff_t>(start));
        {
            std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(pageNumber) * 2048);
            out.write(reinterpret_cast<const char*>(page.data()), 2048);
        }

        const std::string json =
            codectest::runCommand("mdb-json '" + path.string() + "' MSP_PROJECTS");
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            EXPECT_NE(json.find("\"" + std::string(texts[t]) + "\":\"" + values[t] + "\""),
                      std::string::npos)
                << texts[t] << " in a row of " << row->size() << " bytes";
        }
        EXPECT_NE(json.find("\"PROJ_ID\":1"), std::string::npos);
    }
}

TEST(RowLayout, BuildRefusesFieldsThatDoNotFit) {
    const TableDef def = tableOf(
        {fixedColumn("Id", ColumnType::Long, 0, 0, 4), varColumn("Name", ColumnType::Binary, 1, 0)},
        2, 1);
    struct Case {
        const char* what;
        JetVersion version;
        std::vector<std::pair<bool, std::vector<uint8_t>>> values;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"fixed value of the wrong size",
         JetVersion::Jet4,
         {{true, {1, 2}}, {false, {}}},
         "column \"Id\" takes 4 bytes, not 2"},
        {"a Jet 3 row over a page",
         JetVersion::Jet3,
         {{true, {1, 2, 3, 4}}, {true, std::vector<uint8_t>(2100, 1)}},
         "more than the 2036"},
        {"a Jet 4 row over a page",
         JetVersion::Jet4,
         {{true, {1, 2, 3, 4}}, {true, std::vector<uint8_t>(4100, 1)}},
         "more than the 4080"},
        {"too few fields", JetVersion::Jet4, {{true, {1, 2, 3, 4}}}, "has 2 columns, the row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fields fields(c.values);
        auto row = jet::buildRow(c.version, def, fields.raw);
        ASSERT_FALSE(row.isOk());
        EXPECT_EQ(row.status().code(), jet::Status::Code::InvalidArgument);
        EXPECT_NE(row.status().message().find(c.message), std::string::npos)
            << row.status().message();
    }
}

// --- Damaged rows ---------------------------------------------------------------

TableDef readTable1(JetVersion version) {
    const codectest::RawFixture file(version == JetVersion::Jet3 ? "testV1997.mdb"
                                                                 : "testV2000.mdb");
    return file.tableDef(file.findTable("Table1"));
}

const TableDef& table1(JetVersion version) {
    static const TableDef jet3 = readTable1(JetVersion::Jet3);
    static const TableDef jet4 = readTable1(JetVersion::Jet4);
    return version == JetVersion::Jet3 ? jet3 : jet4;
}

const char* const kJet4Row =
    "0900 00 0000 00000000 0000000000000000 00000000003bdd40 0000000000000000 6100 6200 2500 2300 "
    "2100 0200 ff00";
const char* const kJet3Row =
    "09 02 de00 5543de13 7b14ae47e1c87b40 0000000040a7da40 b888000000000000 61626364656667 "
    "68696a6b6c6d6e6f70 30 27 20 02 ff01";

struct Damage {
    const char* what;
    JetVersion version;
    std::size_t at;  // where the bytes go
    std::vector<uint8_t> bytes;
    std::size_t truncateTo;  // 0 = keep the length
    const char* message;
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.what;
}

class DamagedRows : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRows, AreCorruptionNamingTheFault) {
    const Damage& d = GetParam();
    std::vector<uint8_t> row = fromHex(d.version == JetVersion::Jet3 ? kJet3Row : kJet4Row);
    std::copy(d.bytes.begin(), d.bytes.end(), row.begin() + static_cast<std::ptrdiff_t>(d.at));
    if (d.truncateTo != 0) row.resize(d.truncateTo);
    auto fields = jet::splitRow(d.version, table1(d.version), row);
    ASSERT_FALSE(fields.isOk());
    EXPECT_EQ(fields.status().code(), jet::Status::Code::Corruption);
    EXPECT_NE(fields.status().message().find(d.message), std::string::npos)
        << fields.status().message();
}

// Jet 4 row (47 bytes): count 0-1, fixed 2-32, "a" 33, "b" 35, eod 37-38,
// slot 1 39-40, slot 0 41-42, slot count 43-44, mask 45-46.
// Jet 3 row (54 bytes): count 0, fixed 1-31, text 32-47, eod 48, slot 1 49,
// slot 0 50, slot count 51, mask 52-53.
INSTANTIATE_TEST_SUITE_P(
    Crafted, DamagedRows,
    testing::Values(
        Damage{"J4 slot count past the row", JetVersion::Jet4, 43, {0xFF, 0x00}, 0, "do not fit"},
        Damage{"J4 slot 0 inside the column count",
               JetVersion::Jet4,
               41,
               {0x01, 0x00},
               0,
               "inside the column count"},
        Damage{"J4 slot 1 before slot 0",
               JetVersion::Jet4,
               39,
               {0x20, 0x00},
               0,
               "ends before it starts"},
        Damage{"J4 eod before the last slot",
               JetVersion::Jet4,
               37,
               {0x22, 0x00},
               0,
               "ends before it starts"},
        Damage{"J4 eod past its own field",
               JetVersion::Jet4,
               37,
               {0x30, 0x00},
               0,
               "into the offset table"},
        Damage{"J4 offset far past the end",
               JetVersion::Jet4,
               41,
               {0xFF, 0xFF},
               0,
               "ends before it starts"},
        Damage{"J4 variable data over the fixed area",
               JetVersion::Jet4,
               41,
               {0x10, 0x00},
               0,
               "runs past the fixed area"},
        Damage{"J4 column count beyond the row", JetVersion::Jet4, 0, {0x00, 0x02}, 0, "null mask"},
        Damage{"J4 one byte", JetVersion::Jet4, 0, {}, 1, "shorter than its column count"},
        Damage{"J4 no room for the slot count",
               JetVersion::Jet4,
               0,
               {0x08, 0x00},
               4,
               "no room for the variable-column count"},
        Damage{"J4 truncated offset table", JetVersion::Jet4, 0, {0x08, 0x00}, 6, "do not fit"},
        Damage{"J3 slot count past the row", JetVersion::Jet3, 51, {0xF0}, 0, "do not fit"},
        Damage{"J3 slot 1 before slot 0", JetVersion::Jet3, 49, {0x10}, 0, "ends before it starts"},
        Damage{
            "J3 eod past its own field", JetVersion::Jet3, 48, {0x40}, 0, "into the offset table"},
        Damage{"J3 slot 0 inside the column count",
               JetVersion::Jet3,
               50,
               {0x00},
               0,
               "inside the column count"},
        Damage{"J3 column count beyond the row", JetVersion::Jet3, 0, {0xFF}, 20, "null mask"},
        Damage{"J3 only the column count", JetVersion::Jet3, 0, {}, 1, "null mask"}));

TEST(RowLayout, EmptyRowIsCorruption) {
    for (const JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
        auto fields = jet::splitRow(version, table1(version), {});
        ASSERT_FALSE(fields.isOk());
        EXPECT_EQ(fields.status().code(), jet::Status::Code::Corruption);
    }
}

// A jump table that lies puts the offsets out of order.
TEST(RowLayout, Jet3JumpTableThatLiesIsCorruption) {
    Jet3Row r = jet3RowWithVarSizes({200, 200, 200});
    auto built = jet::buildRow(JetVersion::Jet3, r.def, r.fields.raw);
    ASSERT_TRUE(built.isOk());
    const std::size_t j1 = built->size() - 3;  // then J_2 at j1 - 1
    struct Case {
        const char* what;
        uint8_t jump2, jump1;
        const char* message;
    };
    for (const Case& c : {Case{"jumps out of order", 2, 3, "out of order"},
                          Case{"boundary 256 crossed too early", 3, 1, "ends before it starts"},
                          Case{"boundary 256 crossed too late", 3, 3, "ends before it starts"},
                          Case{"boundary 512 crossed too early", 2, 2, "ends before it starts"}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> row = *built;
        row[j1 - 1] = c.jump2;
        row[j1] = c.jump1;
        auto fields = jet::splitRow(JetVersion::Jet3, r.def, row);
        ASSERT_FALSE(fields.isOk());
        EXPECT_EQ(fields.status().code(), jet::Status::Code::Corruption);
        EXPECT_NE(fields.status().message().find(c.message), std::string::npos)
            << fields.status().message();
    }
}

// Every single-byte change and every truncation of real and built rows either
// splits into fields that lie inside the row or is refused: never a read
// outside it (the sanitizer build watches the reads themselves).
TEST(RowLayout, NoDamageReadsOutsideTheRow) {
    struct Sample {
        JetVersion version;
        TableDef def;
        std::vector<uint8_t> row;
    };
    std::vector<Sample> samples = {{JetVersion::Jet4, table1(JetVersion::Jet4), fromHex(kJet4Row)},
                                   {JetVersion::Jet3, table1(JetVersion::Jet3), fromHex(kJet3Row)}};
    Jet3Row jumps = jet3RowWithVarSizes({200, 200, 200});
    samples.push_back({JetVersion::Jet3, jumps.def,
                       jet::buildRow(JetVersion::Jet3, jumps.def, jumps.fields.raw).value()});
    const auto check = [](const Sample& s, std::span<const uint8_t> row) {
        auto fields = jet::splitRow(s.version, s.def, row);
        if (!fields) {
            EXPECT_EQ(fields.status().code(), jet::Status::Code::Corruption);
            return;
        }
        for (const auto& f : *fields) {
            if (f.bytes.empty()) continue;
            EXPECT_GE(f.bytes.data(), row.data());
            EXPECT_LE(f.bytes.data() + f.bytes.size(), row.data() + row.size());
        }
    };
    for (const Sample& s : samples) {
        for (std::size_t length = 0; length <= s.row.size(); ++length) {
            // A copy of exactly this length, so the sanitizer sees any overrun.
            std::vector<uint8_t> prefix(s.row.begin(),
                                        s.row.begin() + static_cast<std::ptrdiff_t>(length));
            check(s, prefix);
        }
        for (std::size_t at = 0; at < s.row.size(); ++at) {
            for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t(s.row[at] ^ 0x01),
                                        uint8_t(s.row[at] ^ 0x80), uint8_t(s.row[at] + 0x10)}) {
                std::vector<uint8_t> row = s.row;
                row[at] = value;
                check(s, row);
            }
        }
    }
}

}  // namespace
