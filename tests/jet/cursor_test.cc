// The cursor's positions and moves, with a recordset's BOF/EOF rules, on an
// empty, a one-row and a many-row table of both versions; and the cost of
// opening and moving, counted in pages read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "jet/database.h"
#include "jet/tables/table_cursor.h"
#include "tests/jet/engine_fixture.h"
#include "tests/support/faulty_file.h"
#include "tests/support/fixtures.h"

namespace {

// Each enumerator maps to one cursor call in apply.
enum class Move { First, Last, Next, Previous };

// Where the cursor should stand after a move: on the row at `row` (negative
// counts from the end), or at BOF, EOF, or both (empty table).
struct Where {
    // Row with a negative index counts from the end: row(-1) on 512 rows means index 511 of the
    // forward walk.
    enum Kind { Row, Bof, Eof, Empty } kind;
    int row = 0;
};
constexpr Where row(int index) {
    return {Where::Row, index};
}
constexpr Where kBof{Where::Bof};
constexpr Where kEof{Where::Eof};
constexpr Where kEmpty{Where::Empty};

// A move and the position the cursor must reach after it.
struct Step {
    Move move;
    Where after;
};

// rows is checked against a forward walk before any steps run. start is where a newly opened
// cursor must stand.
struct MoveCase {
    const char* fixture;
    const char* table;
    int rows;
    Where start;
    std::vector<Step> steps;
};

// On an empty table every move, from any position, leaves the cursor at BOF and EOF together.
const std::vector<Step> kEmptyTableSteps = {
    {Move::Next, kEmpty}, {Move::Previous, kEmpty}, {Move::First, kEmpty},
    {Move::Last, kEmpty}, {Move::Next, kEmpty},
};

// One row: Next from EOF stays at EOF, and Previous from BOF stays at BOF. Previous from EOF and
// Next from BOF both return to the row.
const std::vector<Step> kOneRowSteps = {
    {Move::Next, kEof},     {Move::Next, kEof},     {Move::Previous, row(0)},
    {Move::Previous, kBof}, {Move::Previous, kBof}, {Move::Next, row(0)},
    {Move::Last, row(0)},   {Move::Next, kEof},     {Move::First, row(0)},
    {Move::Previous, kBof}, {Move::Last, row(0)},
};

// Many rows: the same edges as one row, plus steps between neighbours. Last then Previous must
// reach the second-to-last row, and First must work from BOF and from a row in the middle.
const std::vector<Step> kManyRowSteps = {
    {Move::Previous, kBof},    {Move::Next, row(0)},      {Move::Next, row(1)},
    {Move::Next, row(2)},      {Move::Previous, row(1)},  {Move::Last, row(-1)},
    {Move::Previous, row(-2)}, {Move::Next, row(-1)},     {Move::Next, kEof},
    {Move::Next, kEof},        {Move::Previous, row(-1)}, {Move::Next, kEof},
    {Move::First, row(0)},     {Move::Previous, kBof},    {Move::Last, row(-1)},
    {Move::First, row(0)},
};

// Each shape (empty, one row, 512 rows) runs on a Jet 4 file (V2000) and a Jet 3 file (V1997).
const MoveCase kCases[] = {
    {"indexCursorTestV2000.mdb", "test", 0, kEmpty, kEmptyTableSteps},
    {"testV1997.mdb", "Table2", 0, kEmpty, kEmptyTableSteps},
    {"fixedNumericTestV2000.mdb", "test", 1, row(0), kOneRowSteps},
    {"test2V1997.mdb", "MSP_PROJECTS", 1, row(0), kOneRowSteps},
    {"compIndexTestV2000.mdb", "Table1", 512, row(0), kManyRowSteps},
    {"compIndexTestV1997.mdb", "Table1", 512, row(0), kManyRowSteps},
};

// The switch covers every enumerator. The closing return is reached only for a value outside them.
jet::Status apply(jet::Cursor& cursor, Move move) {
    switch (move) {
        case Move::First:
            return cursor.moveFirst();
        case Move::Last:
            return cursor.moveLast();
        case Move::Next:
            return cursor.moveNext();
        case Move::Previous:
            return cursor.movePrevious();
    }
    return jet::Status::ok();
}

// Every row's position, read by a forward walk.
std::vector<jet::RowId> allRows(jet::Cursor& cursor) {
    // EXPECT and not ASSERT, since gtest's ASSERT can only return from a void function. The walk
    // leaves the cursor at EOF.
    std::vector<jet::RowId> rows;
    EXPECT_TRUE(cursor.moveFirst());
    while (cursor.hasRow()) {
        rows.push_back(cursor.rowId());
        EXPECT_TRUE(cursor.moveNext());
    }
    return rows;
}

// Bof and Eof each check that the other flag is false, so a one-sided edge is never mistaken for
// an empty table.
void expectAt(const jet::Cursor& cursor, Where where, const std::vector<jet::RowId>& rows) {
    switch (where.kind) {
        case Where::Empty:
            EXPECT_TRUE(cursor.bof());
            EXPECT_TRUE(cursor.eof());
            break;
        case Where::Bof:
            EXPECT_TRUE(cursor.bof());
            EXPECT_FALSE(cursor.eof());
            break;
        case Where::Eof:
            EXPECT_FALSE(cursor.bof());
            EXPECT_TRUE(cursor.eof());
            break;
        case Where::Row: {
            ASSERT_TRUE(cursor.hasRow());
            // For row(-2) on 512 rows this gives 510. ASSERT_GE stops an index below zero, and
            // at() stops one past the end.
            int index = where.row < 0 ? static_cast<int>(rows.size()) + where.row : where.row;
            ASSERT_GE(index, 0);
            EXPECT_EQ(cursor.rowId(), rows.at(static_cast<size_t>(index))) << "row " << index;
            break;
        }
    }
}

// A separate walker cursor collects the expected row ids, so the cursor under test starts
// untouched at its opening position.
TEST(Cursor, MovesReachTheRecordsetPositions) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.table);
        auto db = jet::Database::open(testsupport::fixturePath(c.fixture).string());
        ASSERT_TRUE(db) << db.status().message();
        auto walker = (*db)->openTable(c.table);
        ASSERT_TRUE(walker) << walker.status().message();
        const auto rows = allRows(**walker);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows));

        auto cursor = (*db)->openTable(c.table);
        ASSERT_TRUE(cursor) << cursor.status().message();
        expectAt(**cursor, c.start, rows);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            // Every move must succeed even at BOF or EOF. Only the position after it tells the
            // cases apart.
            ASSERT_TRUE(apply(**cursor, c.steps[i].move));
            expectAt(**cursor, c.steps[i].after, rows);
        }
    }
}

// The backward walk ends when movePrevious from the first row reaches BOF. Reversed, it must equal
// the forward list exactly.
TEST(Cursor, WalksBackwardThroughTheSameRows) {
    for (const char* fixture : {"compIndexTestV1997.mdb", "compIndexTestV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
        ASSERT_TRUE(db) << db.status().message();
        auto cursor = (*db)->openTable("Table1");
        ASSERT_TRUE(cursor) << cursor.status().message();
        auto forward = allRows(**cursor);
        std::vector<jet::RowId> backward;
        ASSERT_TRUE((*cursor)->moveLast());
        while ((*cursor)->hasRow()) {
            backward.push_back((*cursor)->rowId());
            ASSERT_TRUE((*cursor)->movePrevious());
        }
        EXPECT_TRUE((*cursor)->bof());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
    }
}

// Past the end, value, values and readValues all fail, and value's message must name the missing
// row.
TEST(Cursor, NoValuesWithoutACurrentRow) {
    auto db = jet::Database::open(testsupport::fixturePath("testV2000.mdb").string());
    ASSERT_TRUE(db);
    auto cursor = (*db)->openTable("Table1");
    ASSERT_TRUE(cursor);
    ASSERT_TRUE((*cursor)->moveLast());
    ASSERT_TRUE((*cursor)->moveNext());
    auto value = (*cursor)->value("A");
    ASSERT_FALSE(value);
    EXPECT_NE(value.status().message().find("no current row"), std::string::npos);
    EXPECT_FALSE((*cursor)->values());
    std::vector<jet::Value> into;
    EXPECT_FALSE((*cursor)->readValues(into));

    // An empty table has no row from the start, so value fails there as well.
    auto empty = (*db)->openTable("Table2");
    ASSERT_TRUE(empty);
    EXPECT_FALSE((*empty)->value("id"));
}

// Opening a table reads its definition, its page map and its first data page;
// a move reads at most the next page. None of it depends on the row count.
TEST(Cursor, OpeningAndMovingReadOnlyAFewPages) {
    for (const char* fixture : {"compIndexTestV1997.mdb", "compIndexTestV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto file =
            jet::openPosixFile(testsupport::fixturePath(fixture).string(), jet::OpenMode::ReadOnly);
        ASSERT_TRUE(file);
        auto faulty = std::make_unique<testsupport::FaultyFile>(std::move(*file));
        // The counter is taken before the file is moved into the database, so its reads stay
        // visible afterwards.
        auto calls = faulty->calls();
        auto db = jet::Database::open(std::move(faulty));
        ASSERT_TRUE(db) << db.status().message();
        // Reading the table names here keeps the catalog's reads out of the counts below.
        ASSERT_TRUE((*db)->tableNames());  // the catalog, read once

        auto before = calls->reads;
        auto cursor = (*db)->openTable("Table1");
        ASSERT_TRUE(cursor) << cursor.status().message();
        // The budget of three: the definition, the page map and the first data page.
        EXPECT_LE(calls->reads - before, 3u);

        before = calls->reads;
        ASSERT_TRUE((*cursor)->moveLast());
        // moveLast must not walk the table; at most one page, the last data page.
        EXPECT_LE(calls->reads - before, 1u);

        before = calls->reads;
        // The first moveNext after the last row reaches EOF, and the other 99 stay there. Together
        // they may read at most one page.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE((*cursor)->moveNext());
        EXPECT_LE(calls->reads - before, 1u);  // past the end: no more pages
    }
}

TEST(Cursor, ATinyCacheReadsTheSameRows) {
    for (const char* fixture : {"compIndexTestV1997.mdb", "compIndexTestV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        std::vector<std::vector<jet::Value>> scans[2];
        // A one-page cache forces pages to be dropped and read again during the scan. The 256-page
        // scan is the reference.
        for (size_t cachePages : {1u, 256u}) {
            jet::DatabaseOptions options;
            options.cachePages = cachePages;
            auto db = jet::Database::open(testsupport::fixturePath(fixture).string(), options);
            ASSERT_TRUE(db) << db.status().message();
            auto cursor = (*db)->openTable("Table1");
            ASSERT_TRUE(cursor) << cursor.status().message();
            auto& scan = scans[cachePages == 1 ? 0 : 1];
            while ((*cursor)->hasRow()) {
                auto values = (*cursor)->values();
                ASSERT_TRUE(values) << values.status().message();
                scan.push_back(std::move(*values));
                ASSERT_TRUE((*cursor)->moveNext());
            }
        }
        // Checking the size first makes sure that two empty scans cannot pass the equality test.
        EXPECT_EQ(scans[0].size(), 512u);
        EXPECT_EQ(scans[0], scans[1]);
    }
}

// Values read row after row into one vector, as an export does, are the
// values() of each row: nothing of the row before stays behind.
TEST(Cursor, ValuesReadIntoOneVectorAreEachRowsValues) {
    // Covers every table of both versions, so rows of different widths follow each other into the
    // same reused vector.
    for (const char* fixture : {"test2V1997.mdb", "test2V2000.mdb", "compIndexTestV1997.mdb"}) {
        SCOPED_TRACE(fixture);
        auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
        ASSERT_TRUE(db) << db.status().message();
        auto names = (*db)->tableNames();
        ASSERT_TRUE(names) << names.status().message();
        for (const std::string& table : *names) {
            SCOPED_TRACE(table);
            auto cursor = (*db)->openTable(table);
            ASSERT_TRUE(cursor) << cursor.status().message();
            std::vector<jet::Value> reused;
            while ((*cursor)->hasRow()) {
                auto values = (*cursor)->values();
                ASSERT_TRUE(values) << values.status().message();
                auto read = (*cursor)->readValues(reused);
                ASSERT_TRUE(read) << read.message();
                // The whole vector is compared, so a leftover column or a stale value from the
                // previous row fails here.
                ASSERT_EQ(reused, *values);
                ASSERT_TRUE((*cursor)->moveNext());
            }
        }
    }
}

// The engine context is opened with a four-page cache, and TableCursor is opened on it directly so
// that its cache can be inspected.
TEST(Cursor, ScanningKeepsTheCacheWithinItsBound) {
    // Memory stays flat: a full scan, long values included, never holds more
    // pages than the cache allows, however many pages the table has.
    for (const char* fixture : {"compIndexTestV2000.mdb", "test2V1997.mdb"}) {
        SCOPED_TRACE(fixture);
        constexpr size_t kCachePages = 4;
        auto context = enginetest::openContext(fixture, kCachePages);
        ASSERT_TRUE(context);
        // Each fixture has its own table: MSP_PROJECTS for the test2 file, Table1 otherwise.
        const char* table = std::string(fixture).starts_with("test2") ? "MSP_PROJECTS" : "Table1";
        auto cursor = jet::TableCursor::open(context, enginetest::definitionOf(*context, table));
        ASSERT_TRUE(cursor) << cursor.status().message();
        size_t rows = 0;
        while ((*cursor)->hasRow()) {
            ASSERT_TRUE((*cursor)->values());
            // The bound is checked after each row's values are read, long values included.
            EXPECT_LE(context->pages.cachedPages(), kCachePages);
            ASSERT_TRUE((*cursor)->moveNext());
            ++rows;
        }
        // More file reads than cached pages shows the table outgrew the cache, so the bound was
        // actually tested.
        EXPECT_GT(context->pages.fileReads(), kCachePages);
        EXPECT_GT(rows, 0u);
    }
}

}  // namespace
