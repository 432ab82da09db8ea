// Values read through the cursor: a known row of every column type in a Jet 3
// and a Jet 4 file, text in both Jet 4 forms, memo and OLE values inline, on
// one LVAL page and on a chain of pages, and columns found by name.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "jet/database.h"
#include "tests/support/fixtures.h"

namespace {

// Failures are reported with EXPECT rather than ASSERT because gtest's ASSERT macros only work in
// functions returning void; on failure this returns nullptr, so each caller follows with
// ASSERT_TRUE(cursor).
std::unique_ptr<jet::Cursor> openTable(const std::string& fixture, const std::string& table) {
    auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
    EXPECT_TRUE(db) << db.status().message();
    if (!db) return nullptr;
    auto cursor = (*db)->openTable(table);
    EXPECT_TRUE(cursor) << cursor.status().message();
    return cursor ? std::move(*cursor) : nullptr;
}

// Moves to the first row whose `column` holds `text`.
bool findRow(jet::Cursor& cursor, const std::string& column, const std::string& text) {
    // The search always restarts from the first row, so the result does not depend on where
    // earlier calls left the cursor.
    if (!cursor.moveFirst()) return false;
    while (cursor.hasRow()) {
        auto value = cursor.value(column);
        // A value that fails to read counts as no match rather than as an error, so the search
        // moves on to the next row.
        if (value && *value == jet::Value(text)) return true;
        // A failed step ends the search with false, just like running out of rows.
        if (!cursor.moveNext()) return false;
    }
    return false;
}

// Each column is checked twice: once looked up by name, and once through values(), which must list
// every column in the same order as `row`.
TEST(TableValues, ReadsEveryFixedTypeAndText) {
    struct Expected {
        const char* column;
        jet::Value value;
    };
    const std::vector<Expected> row = {
        {"A", std::string("abcdefg")},
        {"B", std::string("hijklmnop")},
        {"C", uint8_t{2}},
        {"D", int16_t{222}},
        {"E", int32_t{333333333}},
        {"F", 444.555},
        {"G", jet::DateTime{27293.0}},  // 1974-09-21
        {"H", jet::Currency{35000}},    // 3.5
        {"I", true},
    };
    // Both the Jet 3 and the Jet 4 fixture hold the same row, so one expected list serves both
    // files.
    for (const char* fixture : {"testV1997.mdb", "testV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto cursor = openTable(fixture, "Table1");
        ASSERT_TRUE(cursor);
        ASSERT_TRUE(findRow(*cursor, "A", "abcdefg"));
        for (const auto& expected : row) {
            auto value = cursor->value(expected.column);
            ASSERT_TRUE(value) << value.status().message();
            EXPECT_EQ(*value, expected.value) << expected.column;
        }
        auto all = cursor->values();
        ASSERT_TRUE(all) << all.status().message();
        // The size is asserted first so that the indexed loop below cannot read past the end of
        // `all`.
        ASSERT_EQ(all->size(), row.size());
        for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ((*all)[i], row[i].value) << i;

        // The other row: empty-looking values that are not NULL, and No.
        ASSERT_TRUE(findRow(*cursor, "A", "a"));
        // The Boolean column reads as false and the Long column as zero here, not as NULL.
        EXPECT_EQ(*cursor->value("I"), jet::Value(false));
        EXPECT_EQ(*cursor->value("E"), jet::Value(int32_t{0}));
    }
}

TEST(TableValues, FindsColumnsWithoutRegardToCase) {
    auto cursor = openTable("testV2000.mdb", "Table1");
    ASSERT_TRUE(cursor);
    // Both lookups read the cursor's first row, so they must return the same value.
    auto lower = cursor->value("a");
    auto upper = cursor->value("A");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);

    auto missing = cursor->value("Speed");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().code(), jet::Status::Code::NotFound);
    // The error message must name both the table and the missing column.
    EXPECT_NE(missing.status().message().find("table \"Table1\""), std::string::npos);
    EXPECT_NE(missing.status().message().find("\"Speed\""), std::string::npos);
}

TEST(TableValues, DecodesJet4TextInBothForms) {
    // Latin-1 text is stored compressed, other scripts as UTF-16.
    const std::vector<std::pair<int32_t, std::string>> rows = {
        {1, "only ascii chars"}, {2, "ääkkösiä"}, {3, "Мир"},
        {5, "漢字仮名交じり文"}, {7, "ümlaut"},
    };
    auto cursor = openTable("testUnicodeCompV2003.mdb", "Table");
    ASSERT_TRUE(cursor);
    size_t matched = 0;
    // There is no moveFirst here, so the loop relies on the cursor opening on the first row.
    while (cursor->hasRow()) {
        auto id = cursor->value("ID");
        ASSERT_TRUE(id) << id.status().message();
        // IDs 4 and 6 are not listed, so `matched` counts only the five listed rows; an ID
        // appearing twice would push it past five.
        for (const auto& [wanted, text] : rows) {
            if (*id != jet::Value(wanted)) continue;
            auto value = cursor->value("Unicode");
            ASSERT_TRUE(value) << value.status().message();
            EXPECT_EQ(*value, jet::Value(text)) << wanted;
            ++matched;
        }
        // This is asserted even on the last row, so moveNext must succeed when stepping past the
        // end, with hasRow then turning false to end the loop.
        ASSERT_TRUE(cursor->moveNext());
    }
    EXPECT_EQ(matched, rows.size());
}

TEST(TableValues, AssemblesLongValuesFromLvalPages) {
    // MSP_PROJECTS keeps short memos inline, a 348-character memo on one LVAL
    // page and a 22,970-byte OLE value on a chain of pages.
    for (const char* fixture : {"test2V1997.mdb", "test2V2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto cursor = openTable(fixture, "MSP_PROJECTS");
        ASSERT_TRUE(cursor);
        // Only the first row of MSP_PROJECTS is read.
        ASSERT_TRUE(cursor->hasRow());

        auto title = cursor->value("PROJ_PROP_TITLE");
        ASSERT_TRUE(title) << title.status().message();
        EXPECT_EQ(*title, jet::Value(std::string("Project1")));

        auto author = cursor->value("PROJ_PROP_AUTHOR");
        ASSERT_TRUE(author) << author.status().message();
        const auto* text = std::get_if<std::string>(&*author);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->size(), 348u);
        // An rfind at position 0 that returns 0 is a starts-with test.
        EXPECT_EQ(text->rfind("Jon Iles this is a a", 0), 0u);
        EXPECT_TRUE(text->ends_with("lksjadf as"));

        auto ole = cursor->value("RESERVED_BINARY_DATA");
        ASSERT_TRUE(ole) << ole.status().message();
        const auto* bytes = std::get_if<jet::Bytes>(&*ole);
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(bytes->size(), 22970u);
        // The sum covers every byte of the chain, while the first and last four bytes check its
        // two ends.
        EXPECT_EQ(std::accumulate(bytes->begin(), bytes->end(), uint64_t{0}), 512250u);
        EXPECT_EQ((jet::Bytes(bytes->begin(), bytes->begin() + 4)),
                  (jet::Bytes{0x15, 0x1c, 0x2d, 0x00}));
        EXPECT_EQ((jet::Bytes(bytes->end() - 4, bytes->end())),
                  (jet::Bytes{0xe2, 0xad, 0x05, 0xfe}));
    }
}

TEST(TableValues, ReadsNumericWithSignAndScale) {
    auto cursor = openTable("fixedNumericTestV2000.mdb", "test");
    ASSERT_TRUE(cursor);
    // col6 differs from col2 only in its first field.
    const std::pair<const char*, jet::Numeric> expected[] = {
        {"col2", {false, 1, 18, 0}},
        {"col5", {false, 4, 18, 0}},
        {"col6", {true, 1, 18, 0}},
    };
    for (const auto& [column, number] : expected) {
        auto value = cursor->value(column);
        ASSERT_TRUE(value) << value.status().message();
        EXPECT_EQ(*value, jet::Value(number)) << column;
    }
    // col1 is read from the same row as a text value.
    EXPECT_EQ(*cursor->value("col1"), jet::Value(std::string("some data")));
}

}  // namespace
