// Inserts, updates and deletes in scratch copies of real Access files of both
// versions, read back by our reader and by mdbtools, with every index of the
// table checked against its rows after each change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jet/write_test_support.h"

namespace {

using jet::Value;
using writetest::expectIndexesMatchRows;
using writetest::readRows;

// Each test copies the named fixture into its own scratch folder and writes only to that copy, so
// the fixture files stay as they are for every test.
class RowWrite : public ::testing::TestWithParam<const char*> {};

// testV1997 / testV2000 Table1: A Text(50), B Text(100), C Byte, D Integer,
// E Long, F Double, G Date/Time, H Currency, I Yes/No.
jet::ColumnValues fullRow(const std::string& a, const std::string& b, int16_t d) {
    // The C++ type of each value follows the column type in the comment above: uint8_t for Byte,
    // int16_t for Integer and int32_t for Long.
    return {{"A", a},
            {"b", b},  // names match without regard to case
            {"C", uint8_t{7}},
            {"D", d},
            {"E", int32_t{-123456}},
            {"F", 2.5},
            {"G", jet::DateTime{45000.5}},
            {"H", jet::Currency{123456}},
            {"I", true}};
}

TEST_P(RowWrite, InsertUpdateDeleteReadBackByBothReaders) {
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(GetParam());
    // The rows are read before any write, so the counts and the first row's values can be compared
    // afterwards.
    auto before = readRows(path, "Table1");
    {
        // The scope closes the writable database before the file is read again by readRows and by
        // mdbtools.
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto added = db->insertRow("Table1", fullRow("added", "second text", 42));
        ASSERT_TRUE(added) << added.status().message();

        // Same size, smaller, larger within the page.
        ASSERT_TRUE(db->updateRow("Table1", *added, {{"D", int16_t{43}}}));
        // B shrinks from eleven characters to one.
        ASSERT_TRUE(db->updateRow("Table1", *added, {{"B", std::string("s")}}));
        // B grows to 90 characters, which is still within its limit of 100.
        ASSERT_TRUE(db->updateRow("Table1", *added, {{"B", std::string(90, 'w')}}));
        // This uses the fixture's first row, so the fixture must hold at least one row.
        ASSERT_TRUE(db->updateRow("Table1", before.front().id, {{"A", std::string("changed")}}));
    }
    auto after = readRows(path, "Table1");
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.front().values[0], Value(std::string("changed")));
    // Only A was given for the first row, so B must keep its old value.
    EXPECT_EQ(after.front().values[1], before.front().values[1]);
    const auto& row = after.back().values;
    EXPECT_EQ(row[0], Value(std::string("added")));
    EXPECT_EQ(row[1], Value(std::string(90, 'w')));
    // The 43 from the first update must survive the two later updates of B.
    EXPECT_EQ(row[3], Value(int16_t{43}));
    EXPECT_EQ(row[8], Value(true));
    expectIndexesMatchRows(path, "Table1");

    if (codectest::haveMdbtools()) {
        auto csv = writetest::mdbExport(path, "Table1");
        // mdb-export writes a header line first, so there is one more line than there are rows.
        ASSERT_EQ(csv.size(), after.size() + 1) << "header and one line a row";
        // In the expected line, the day fraction .5 of the date shows as noon, Currency{123456}
        // shows as 12.3456, and the Yes/No true shows as 1.
        EXPECT_EQ(csv.back(), "\"added\",\"" + std::string(90, 'w') +
                                  "\",7,43,-123456,2.5,\"03/15/23 12:00:00\",12.3456,1");
        // The first ten characters are the quoted text "changed" and its comma.
        EXPECT_EQ(csv[1].substr(0, 10), "\"changed\",");
    }

    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->deleteRow("Table1", after.back().id));
        // A second delete of the same id must fail with NotFound and leave the file unchanged.
        auto again = db->deleteRow("Table1", after.back().id);
        EXPECT_EQ(again.code(), jet::Status::Code::NotFound) << again.message();
    }
    auto last = readRows(path, "Table1");
    ASSERT_EQ(last.size(), before.size());
    expectIndexesMatchRows(path, "Table1");
    if (codectest::haveMdbtools()) {
        EXPECT_EQ(writetest::mdbExport(path, "Table1").size(), last.size() + 1);
    }
}

TEST_P(RowWrite, RowThatOutgrowsItsPageMovesAndKeepsItsPlace) {
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(GetParam());
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    // Fill pages until a new one is taken: the one before is then nearly full.
    std::vector<jet::RowId> ids;
    // The loop stops at the first row that lands on a new page, and 400 rows is only an upper
    // bound.
    for (int i = 0; i < 400; ++i) {
        auto id = db->insertRow("Table1", {{"A", std::to_string(i)}, {"D", int16_t(i)}});
        ASSERT_TRUE(id) << id.status().message();
        ids.push_back(*id);
        if (ids.size() > 2 && ids.back().page != ids[ids.size() - 2].page) break;
    }
    ASSERT_NE(ids.front().page, ids.back().page) << "no page filled";
    // The row before the first one on the new page is the last row of the nearly full page, so
    // adding 100 characters of B cannot fit there.
    jet::RowId grown = ids[ids.size() - 2];
    ASSERT_TRUE(db->updateRow("Table1", grown, {{"B", std::string(100, 'g')}}));
    // And grows again while it lives elsewhere, then shrinks.
    ASSERT_TRUE(db->updateRow("Table1", grown, {{"A", std::string(50, 'h')}}));
    ASSERT_TRUE(db->updateRow("Table1", grown, {{"B", std::string("short")}}));
    // Resetting db closes the database before it is read back.
    db.reset();

    auto rows = readRows(path, "Table1");
    auto found =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == grown; });
    ASSERT_NE(found, rows.end());
    EXPECT_EQ(found->values[0], Value(std::string(50, 'h')));
    EXPECT_EQ(found->values[1], Value(std::string("short")));
    expectIndexesMatchRows(path, "Table1");
    if (codectest::haveMdbtools()) {
        auto csv = writetest::mdbExport(path, "Table1");
        EXPECT_EQ(csv.size(), rows.size() + 1);
        // Exactly one exported line holds the 50 'h' characters, so the row that moved appears
        // only once.
        EXPECT_EQ(std::count_if(csv.begin(), csv.end(),
                                [](const std::string& line) {
                                    return line.find(std::string(50, 'h')) != std::string::npos;
                                }),
                  1);
    }
}

TEST_P(RowWrite, RefusalsNameTheColumnAndWriteNothing) {
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(GetParam());
    // The bytes are taken before the open so they can be compared once the database is closed.
    auto original = writetest::fileBytes(path);
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    struct Case {
        jet::ColumnValues values;
        jet::Status::Code code;
        const char* mentions;
    };
    // The cases are an unknown column, 51 characters for a Text(50) column, a non-numeric string
    // for an Integer, and 300 for a Byte.
    const std::vector<Case> cases = {
        {{{"Nope", std::string("x")}}, jet::Status::Code::NotFound, "\"Nope\""},
        {{{"A", std::string(51, 'x')}}, jet::Status::Code::InvalidArgument, "A"},
        {{{"D", std::string("12a")}}, jet::Status::Code::InvalidArgument, "D"},
        {{{"C", int32_t{300}}}, jet::Status::Code::InvalidArgument, "C"},
    };
    for (const auto& c : cases) {
        auto added = db->insertRow("Table1", c.values);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.status().code(), c.code) << added.status().message();
        // The message must name the column that was refused.
        EXPECT_NE(added.status().message().find(c.mentions), std::string::npos)
            << added.status().message();
    }
    EXPECT_EQ(db->insertRow("NoSuchTable", {}).status().code(), jet::Status::Code::NotFound);
    db.reset();
    // None of the refused inserts may change a single byte of the file.
    EXPECT_TRUE(writetest::fileBytes(path) == original);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, RowWrite,
                         ::testing::Values("testV1997.mdb", "testV2000.mdb"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // The instances are named after the fixture file up to its first dot,
                             // testV1997 and testV2000.
                             return name.substr(0, name.find('.'));
                         });

TEST(RowWriteReadOnly, WritesNeedAWritableDatabase) {
    // No options are passed, and the failure checked below shows that such an open does not allow
    // writes.
    auto db = jet::Database::open(testsupport::fixturePath("testV2000.mdb").string());
    ASSERT_TRUE(db);
    auto added = (*db)->insertRow("Table1", {{"A", std::string("x")}});
    ASSERT_FALSE(added);
    EXPECT_NE(added.status().message().find("reading only"), std::string::npos);
}

}  // namespace
