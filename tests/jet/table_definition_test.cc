// Table definitions read from real files: columns with their numbers, types
// and the gaps deleted columns leave, multi-page definitions, indexes joined
// from their logical and real parts, and damaged definitions refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/util/byte_order.h"
#include "tests/support/fixtures.h"

namespace {

using jet::ColumnType;

// One column as the definition should report it. `number` is the column's own number, which can
// skip values after deletions, so it is not its position in the list.
struct ExpectedColumn {
    const char* name;
    ColumnType type;
    uint16_t number;
    uint16_t length;
};

// The counts `maxColumns` and `varColumnSlots` are compared as whole numbers. `columns` must be
// listed in the order the reader returns them, because the test compares `def->columns[i]` with
// entry `i`.
struct DefinitionCase {
    const char* fixture;
    const char* table;
    uint16_t maxColumns;
    uint16_t varColumnSlots;
    std::vector<ExpectedColumn> columns;
};

// In delColTestV2000 the four columns carry numbers 0, 2, 3 and 5 while `maxColumns` is 6. Memo
// reports length 0 and each fixed Numeric reports 17, so length is not the stored value's size for
// every type.
const DefinitionCase kDefinitions[] = {
    // Columns 1 and 4 were deleted in the Jet 4 file: numbers keep their gaps.
    {"delColTestV2000.mdb",
     "Table1",
     6,
     3,
     {{"id", ColumnType::Long, 0, 4},
      {"id2", ColumnType::Long, 2, 4},
      {"data", ColumnType::Text, 3, 100},
      {"data2", ColumnType::Text, 5, 100}}},
    {"delColTestV1997.mdb",
     "Table1",
     4,
     2,
     {{"id", ColumnType::Long, 0, 4},
      {"id2", ColumnType::Long, 1, 4},
      {"data", ColumnType::Text, 2, 50},
      {"data2", ColumnType::Text, 3, 50}}},
    // Every fixed type; Jet 4 text lengths count bytes of UTF-16.
    {"testV1997.mdb",
     "Table1",
     9,
     2,
     {{"A", ColumnType::Text, 0, 50},
      {"B", ColumnType::Text, 1, 100},
      {"C", ColumnType::Byte, 2, 1},
      {"D", ColumnType::Integer, 3, 2},
      {"E", ColumnType::Long, 4, 4},
      {"F", ColumnType::Double, 5, 8},
      {"G", ColumnType::DateTime, 6, 8},
      {"H", ColumnType::Currency, 7, 8},
      {"I", ColumnType::Boolean, 8, 1}}},
    {"testV2000.mdb",
     "Table1",
     9,
     2,
     {{"A", ColumnType::Text, 0, 100},
      {"B", ColumnType::Text, 1, 200},
      {"C", ColumnType::Byte, 2, 1},
      {"D", ColumnType::Integer, 3, 2},
      {"E", ColumnType::Long, 4, 4},
      {"F", ColumnType::Double, 5, 8},
      {"G", ColumnType::DateTime, 6, 8},
      {"H", ColumnType::Currency, 7, 8},
      {"I", ColumnType::Boolean, 8, 1}}},
    {"testV2000.mdb",
     "Table4",
     2,
     1,
     {{"name", ColumnType::Text, 0, 100}, {"data", ColumnType::Guid, 1, 16}}},
    {"fixedNumericTestV2000.mdb",
     "test",
     7,
     1,
     {{"col1", ColumnType::Memo, 0, 0},
      {"col2", ColumnType::Numeric, 1, 17},
      {"col3", ColumnType::Numeric, 2, 17},
      {"col4", ColumnType::Numeric, 3, 17},
      {"col5", ColumnType::Numeric, 4, 17},
      {"col6", ColumnType::Numeric, 5, 17},
      {"col7", ColumnType::Numeric, 6, 17}}},
};

// On failure this records a nonfatal expectation with the status message and returns null, so each
// caller follows it with `ASSERT_TRUE` to stop the test.
std::unique_ptr<jet::Database> open(const std::string& fixture) {
    auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
    EXPECT_TRUE(db) << db.status().message();
    return db ? std::move(*db) : nullptr;
}

// Each case opens its fixture anew. The trace joins fixture and table, because Table1 appears in
// several files.
TEST(TableDefinition, ReadsColumnsInNumberOrderWithTheirGaps) {
    for (const auto& expected : kDefinitions) {
        SCOPED_TRACE(std::string(expected.fixture) + " " + expected.table);
        auto db = open(expected.fixture);
        ASSERT_TRUE(db);
        auto def = db->tableDef(expected.table);
        ASSERT_TRUE(def) << def.status().message();
        EXPECT_EQ(def->name, expected.table);
        EXPECT_EQ(def->maxColumns, expected.maxColumns);
        EXPECT_EQ(def->varColumnSlots, expected.varColumnSlots);
        // This is an `ASSERT`, not an `EXPECT`, so a definition with too few columns stops here
        // before the loop indexes past the end of `def->columns`.
        ASSERT_EQ(def->columns.size(), expected.columns.size());
        for (size_t i = 0; i < expected.columns.size(); ++i) {
            const auto& column = def->columns[i];
            EXPECT_EQ(column.name, expected.columns[i].name);
            EXPECT_EQ(column.type, expected.columns[i].type) << column.name;
            EXPECT_EQ(column.number, expected.columns[i].number) << column.name;
            EXPECT_EQ(column.length, expected.columns[i].length) << column.name;
        }
    }
}

// Only col2 is checked. Its precision of 18 and scale of 0 must survive next to the length of 17
// listed above, and Numeric must still count as fixed.
TEST(TableDefinition, KeepsNumericPrecisionAndScale) {
    auto db = open("fixedNumericTestV2000.mdb");
    ASSERT_TRUE(db);
    auto def = db->tableDef("test");
    ASSERT_TRUE(def) << def.status().message();
    const jet::Column* column = def->findColumn("col2");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->precision, 18);
    EXPECT_EQ(column->scale, 0);
    EXPECT_TRUE(column->isFixed());
}

TEST(TableDefinition, ReadsDefinitionsSpanningTwoPages) {
    // Table2 of the test files has 89 columns: its definition needs a second page.
    for (const char* fixture : {"testV1997.mdb", "testV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto db = open(fixture);
        ASSERT_TRUE(db);
        auto def = db->tableDef("Table2");
        ASSERT_TRUE(def) << def.status().message();
        // Eighty-nine columns numbered 0 through 88 mean no number was skipped across the page
        // break.
        ASSERT_EQ(def->columns.size(), 89u);
        EXPECT_EQ(def->columns.back().number, 88);
        ASSERT_EQ(def->indexes.size(), 5u);
        // The last index names come from the continuation page.
        const jet::Index* column75 = nullptr;
        for (const auto& index : def->indexes) {
            if (index.name == "column75") column75 = &index;
        }
        ASSERT_NE(column75, nullptr);
        ASSERT_EQ(column75->columns.size(), 1u);
        // The index named column75 must cover exactly one column, number 74.
        EXPECT_EQ(column75->columns[0].columnNumber, 74);
    }
}

// Each case names a single-column index. It gives the column number, the sort direction and the
// primary-key and unique flags expected once the logical and real parts are joined.
TEST(TableDefinition, JoinsLogicalIndexesWithTheirRealIndexes) {
    struct Case {
        const char* fixture;
        const char* table;
        const char* index;
        uint16_t column;
        bool ascending;
        bool primaryKey;
        bool unique;
    };
    // CD_AGENTE in the compIndex files is the only descending case, and it is neither primary key
    // nor unique.
    const Case cases[] = {
        {"testV1997.mdb", "Table1", "PrimaryKey", 0, true, true, true},
        {"testV1997.mdb", "Table1", "B", 1, true, false, false},
        {"testV2000.mdb", "Table1", "PrimaryKey", 0, true, true, true},
        {"testV2000.mdb", "Table1", "B", 1, true, false, false},
        {"compIndexTestV1997.mdb", "Table1", "CD_AGENTE", 0, false, false, false},
        {"compIndexTestV2000.mdb", "Table1", "CD_AGENTE", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.index);
        auto db = open(c.fixture);
        ASSERT_TRUE(db);
        auto def = db->tableDef(c.table);
        ASSERT_TRUE(def) << def.status().message();
        const jet::Index* found = nullptr;
        for (const auto& index : def->indexes) {
            if (index.name == c.index) found = &index;
        }
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->columns.size(), 1u);
        EXPECT_EQ(found->columns[0].columnNumber, c.column);
        EXPECT_EQ(found->columns[0].ascending, c.ascending);
        EXPECT_EQ(found->isPrimaryKey(), c.primaryKey);
        EXPECT_EQ(found->isUnique(), c.unique);
        // A nonzero root page shows the logical index was matched to a real index that has its own
        // tree.
        EXPECT_NE(found->rootPage, 0u);
    }
}

// Lookup ignores case, yet `def->name` keeps the stored spelling: "tABLE1" finds "Table1".
TEST(TableDefinition, FindsTablesWithoutRegardToCaseAndNamesMissingOnes) {
    auto db = open("testV2000.mdb");
    ASSERT_TRUE(db);
    auto def = db->tableDef("tABLE1");
    ASSERT_TRUE(def) << def.status().message();
    EXPECT_EQ(def->name, "Table1");

    auto missing = db->tableDef("VorrsOrsk");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().code(), jet::Status::Code::NotFound);
    // The missing name must appear in the message with its double quotes.
    EXPECT_NE(missing.status().message().find("\"VorrsOrsk\""), std::string::npos);
}

// Damaged definitions, patched into Table2 (two pages) of the Jet 3 and Jet 4 files.
struct Damage {
    // `name` tags the trace, and `message` is a fragment the error text must contain.
    const char* name;
    // Patches the definition that starts at byte `first` of the file, whose
    // continuation page starts at `second`.
    void (*patch)(std::vector<uint8_t>& bytes, size_t first, size_t second, uint32_t firstPage);
    const char* message;
};

// Every patch writes into a fresh copy of the file's bytes. Offset `first + 4` holds the page the
// definition continues on, which the test itself reads further down, and `first + 8` is
// overwritten with 0x7FFFFFFF for the length case. The last patch sets byte 0 of the continuation
// page to 0x01.
const Damage kDamages[] = {
    {"chain loops",
     [](auto& b, size_t first, size_t, uint32_t firstPage) {
         // Pointing the next page back at the first page turns the chain into a cycle, which the
         // reader must report instead of following forever.
         jet::storeU32(b, first + 4, firstPage);
     },
     "loops back"},
    {"chain ends early",
     [](auto& b, size_t first, size_t, uint32_t) { jet::storeU32(b, first + 4, 0); },
     "short of its length"},
    {"length beyond the file",
     [](auto& b, size_t first, size_t, uint32_t) { jet::storeU32(b, first + 8, 0x7FFFFFFF); },
     "impossible"},
    {"next page beyond the file",
     [](auto& b, size_t first, size_t, uint32_t) { jet::storeU32(b, first + 4, 0x00FFFFFF); },
     "beyond the end of the file"},
    {"continuation is no definition page",
     [](auto& b, size_t, size_t second, uint32_t) { b[second] = 0x01; },
     "not a table definition page"},
};

// Byte offsets are page number times page size: 2048 for the Jet 3 file, 4096 for the Jet 4 one.
// For example, page 3 of the Jet 4 file starts at byte 12288.
TEST(TableDefinition, RefusesDamagedDefinitions) {
    struct Where {
        const char* fixture;
        uint32_t pageSize;
    };
    for (const Where& where : {Where{"testV1997.mdb", 2048}, Where{"testV2000.mdb", 4096}}) {
        auto db = open(where.fixture);
        ASSERT_TRUE(db);
        auto def = db->tableDef("Table2");
        ASSERT_TRUE(def);
        // The first page comes from the unpatched database through the library. All later offsets
        // are then worked out on the raw bytes.
        const uint32_t firstPage = def->tdefPage;
        const auto original = testsupport::readFixture(where.fixture);
        const size_t first = size_t{firstPage} * where.pageSize;
        const uint32_t secondPage = jet::loadU32(original, first + 4);
        // A zero here would mean Table2 fits on one page. `second` would then be byte 0, and the
        // last patch would damage page 0 instead of a continuation.
        ASSERT_NE(secondPage, 0u);
        const size_t second = size_t{secondPage} * where.pageSize;

        for (const auto& damage : kDamages) {
            SCOPED_TRACE(std::string(where.fixture) + ": " + damage.name);
            // Each damage gets its own copy, so patches never pile up on one another.
            auto bytes = original;
            damage.patch(bytes, first, second, firstPage);
            // The in-memory file is named cards.mdb so the message prefix is known. Opening must
            // still succeed, since only Table2's definition is damaged and the fault shows only at
            // `tableDef`.
            auto damaged = jet::Database::open(jet::makeMemoryFile("cards.mdb", std::move(bytes)));
            ASSERT_TRUE(damaged) << damaged.status().message();
            auto result = (*damaged)->tableDef("Table2");
            ASSERT_FALSE(result);
            EXPECT_EQ(result.status().code(), jet::Status::Code::Corruption);
            const auto& message = result.status().message();
            // `rfind` with position 0 can match only at the start, so this checks the message
            // begins with the file and table prefix.
            EXPECT_EQ(message.rfind("cards.mdb: table \"Table2\": ", 0), 0u) << message;
            EXPECT_NE(message.find(damage.message), std::string::npos) << message;
        }
    }
}

}  // namespace
