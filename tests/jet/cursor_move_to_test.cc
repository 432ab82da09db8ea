// A cursor standing on a row by its id: a row kept from an earlier position,
// a row inserted after the cursor was opened (through a fresh cursor), and a
// deleted row refused with the position kept; both versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "tests/support/fixtures.h"

namespace {

// Gives "?" when there is no value or it is not a string, so a missing row or a Null name fails
// the comparisons below instead of stopping the test.
std::string nameAt(jet::Cursor& cursor) {
    auto value = cursor.value("Name");
    if (!value || !std::holds_alternative<std::string>(*value)) return "?";
    return std::get<std::string>(*value);
}

// The parameter is the file version; the instantiation at the end runs every step once on Jet4 and
// once on Jet3.
class CursorMoveTo : public ::testing::TestWithParam<jet::JetVersion> {};

TEST_P(CursorMoveTo, StandsOnKeptInsertedRowsAndRefusesDeletedOnes) {
    testsupport::ScratchDir scratch;
    const std::string path = (scratch.path() / "rows.mdb").string();
    // Three rows named a, b and c with Null in ID. The test finds rows by name, never by ID.
    const jet::NewTable table{
        "Rows",
        {{"ID", jet::ColumnType::Long, 0, true}, {"Name", jet::ColumnType::Text, 20}},
        {{"PrimaryKey", {{"ID"}}, true, true}},
        {{jet::Null{}, std::string("a")},
         {jet::Null{}, std::string("b")},
         {jet::Null{}, std::string("c")}}};
    ASSERT_TRUE(jet::createDatabase(path, GetParam(), {&table, 1}).isOk());
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    auto db = jet::Database::open(path, options);
    ASSERT_TRUE(db.isOk()) << db.status().message();
    auto cursor = (*db)->openTable("Rows");
    ASSERT_TRUE(cursor.isOk());
    jet::Cursor& rows = **cursor;

    // A new cursor starts on the first row, so one moveNext stands on "b", whose id is kept for
    // every later step.
    ASSERT_TRUE(rows.moveNext().isOk());
    const jet::RowId second = rows.rowId();
    ASSERT_TRUE(rows.moveLast().isOk());
    // From EOF: moveTo must work from any position, not only from another row.
    ASSERT_TRUE(rows.moveNext().isOk());  // past the end
    ASSERT_TRUE(rows.moveTo(second).isOk());
    EXPECT_TRUE(rows.hasRow());
    EXPECT_EQ(nameAt(rows), "b");
    // The walk goes on from the row moveTo reached, so moveTo sets the position and not only the
    // current values.
    ASSERT_TRUE(rows.moveNext().isOk());
    EXPECT_EQ(nameAt(rows), "c");

    // The insert names only Name. Its result is the new row's id, which a cursor opened after the
    // insert must reach.
    auto inserted = (*db)->insertRow("Rows", {{"Name", std::string("d")}});
    ASSERT_TRUE(inserted.isOk()) << inserted.status().message();
    auto fresh = (*db)->openTable("Rows");
    ASSERT_TRUE(fresh.isOk());
    ASSERT_TRUE((*fresh)->moveTo(*inserted).isOk());
    EXPECT_EQ(nameAt(**fresh), "d");

    // Deletes "b" by its kept id. A cursor opened afterwards starts on "a", and the refused moveTo
    // must leave it there.
    ASSERT_TRUE((*db)->deleteRow("Rows", second).isOk());
    auto afterDelete = (*db)->openTable("Rows");
    ASSERT_TRUE(afterDelete.isOk());
    EXPECT_FALSE((*afterDelete)->moveTo(second).isOk());
    EXPECT_EQ(nameAt(**afterDelete), "a");  // where it stood
}

INSTANTIATE_TEST_SUITE_P(Versions, CursorMoveTo,
                         ::testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& param) {
                             // Readable instance names, so a failure shows which version it came
                             // from.
                             return std::string(param.param == jet::JetVersion::Jet4 ? "Jet4"
                                                                                     : "Jet3");
                         });

}  // namespace
