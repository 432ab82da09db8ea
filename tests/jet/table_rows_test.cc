// Which rows a table holds and in which order: deleted rows left out, moved
// (overflow) rows read at their original place and listed once, and the
// catalog read through the same row lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "tests/support/fixtures.h"

namespace {

using Text = std::optional<std::string>;

std::unique_ptr<jet::Database> open(const std::string& fixture) {
    auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
    EXPECT_TRUE(db) << db.status().message();
    return db ? std::move(*db) : nullptr;
}

Text textOf(const jet::Value& value) {
    if (jet::isNull(value)) return std::nullopt;
    const auto* text = std::get_if<std::string>(&value);
    EXPECT_NE(text, nullptr);
    return text ? Text(*text) : std::nullopt;
}

// The given text columns of every row, walking forward or backward.
std::vector<std::vector<Text>> readColumns(jet::Cursor& cursor,
                                           const std::vector<std::string>& columns,
                                           bool backward = false) {
    std::vector<std::vector<Text>> rows;
    EXPECT_TRUE(backward ? cursor.moveLast() : cursor.moveFirst());
    while (cursor.hasRow()) {
        std::vector<Text> row;
        for (const auto& column : columns) {
            auto value = cursor.value(column);
            EXPECT_TRUE(value) << value.status().message();
            row.push_back(value ? textOf(*value) : std::nullopt);
        }
        rows.push_back(std::move(row));
        EXPECT_TRUE(backward ? cursor.movePrevious() : cursor.moveNext());
    }
    if (backward) std::reverse(rows.begin(), rows.end());
    return rows;
}

TEST(TableRows, MovedRowsAreReadAtTheirOriginalPlaceOnce) {
    // In the Jet 4 file rows 3 and 5 were moved to other pages when they
    // grew; the Jet 3 file holds the same rows unmoved. Both read alike.
    const std::vector<std::vector<Text>> expected = {
        {"row1col1", std::nullopt, std::nullopt}, {"row2col1", "row2col3", std::nullopt},
        {std::nullopt, "row3col3", "row3col9"},   {"row4col1", "row4col2", std::nullopt},
        {std::nullopt, "row5col2", std::nullopt}, {std::nullopt, "row6col2", std::nullopt},
        {"row7col1", std::nullopt, std::nullopt},
    };
    for (const char* fixture : {"overflowTestV1997.mdb", "overflowTestV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto db = open(fixture);
        ASSERT_TRUE(db);
        auto cursor = db->openTable("Table1");
        ASSERT_TRUE(cursor) << cursor.status().message();
        EXPECT_EQ(readColumns(**cursor, {"data1", "data3", "data9"}), expected);
        EXPECT_EQ(readColumns(**cursor, {"data1", "data3", "data9"}, true), expected);
    }
}

TEST(TableRows, DeletedRowsAreLeftOut) {
    const std::vector<std::vector<Text>> expected = {{"z", "y"}, {"v", "u"}};
    for (const char* fixture : {"delTestV1997.mdb", "delTestV2000.mdb", "delTestV2003.mdb"}) {
        SCOPED_TRACE(fixture);
        auto db = open(fixture);
        ASSERT_TRUE(db);
        auto cursor = db->openTable("Table");
        ASSERT_TRUE(cursor) << cursor.status().message();
        EXPECT_EQ(readColumns(**cursor, {"a", "b"}), expected);
        EXPECT_EQ(readColumns(**cursor, {"a", "b"}, true), expected);
    }
}

TEST(TableRows, CatalogListsUserTablesOnly) {
    struct Case {
        const char* fixture;
        std::vector<std::string> tables;
    };
    const Case cases[] = {
        {"testV1997.mdb", {"Table1", "Table2", "Table3", "Table4"}},
        {"testV2000.mdb", {"Table1", "Table2", "Table3", "Table4"}},
        // Queries share the tables' parent; they are no tables.
        {"queryTestV1997.mdb", {"Table1", "Table2", "Table3"}},
        {"testIndexPropertiesV2000.mdb",
         {"TableIgnoreNulls1", "TableIgnoreNulls1_temp", "TableIgnoreNulls2",
          "TableIgnoreNulls2_temp", "TableUnique1_temp", "TableUnique2_temp"}},
        {"empty.mdb", {}},
        {"adox_jet4.mdb", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto db = open(c.fixture);
        ASSERT_TRUE(db);
        auto names = db->tableNames();
        ASSERT_TRUE(names) << names.status().message();
        auto sorted = *names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.tables);
    }
}

TEST(TableRows, CatalogRowsMovedToOtherPagesAreListedOnce) {
    // Four catalog rows of this Jet 3 file are overflow rows.
    auto db = open("testIndexCodesV1997.mdb");
    ASSERT_TRUE(db);
    auto names = db->tableNames();
    ASSERT_TRUE(names) << names.status().message();
    std::set<std::string> unique(names->begin(), names->end());
    EXPECT_EQ(names->size(), 29u);
    EXPECT_EQ(unique.size(), names->size());
    for (const char* table : {"Table1", "Table10_desc", "Table12_desc_desc", "Table15_desc"}) {
        EXPECT_TRUE(unique.count(table)) << table;
    }
}

}  // namespace
