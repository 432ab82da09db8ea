// Memo values written, replaced by other sizes and deleted in copies of real
// files of both versions: inline, one LVAL row, chains of full pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jet/write_test_support.h"

namespace {

using jet::Value;

std::string memoText(size_t size, char seed) {
    std::string text;
    text.reserve(size);
    for (size_t i = 0; text.size() < size; ++i) {
        text += static_cast<char>('a' + (static_cast<size_t>(seed) + i) % 26);
        if (i % 13 == 12) text += ' ';
    }
    text.resize(size);
    return text;
}

class LongValueWrite : public ::testing::TestWithParam<const char*> {};

TEST_P(LongValueWrite, MemosOfEverySizeWrittenReplacedAndDeleted) {
    const std::string table = "MSP_PROJECTS";
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(GetParam());
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    auto def = db->tableDef(table);
    ASSERT_TRUE(def);
    auto memo = std::find_if(def->columns.begin(), def->columns.end(),
                             [](const jet::Column& c) { return c.type == jet::ColumnType::Memo; });
    ASSERT_NE(memo, def->columns.end());
    size_t memoIndex = static_cast<size_t>(memo - def->columns.begin());
    auto rows = writetest::readRows(*db, table);
    ASSERT_FALSE(rows.empty());
    jet::RowId target = rows.front().id;
    size_t largest = 0;

    const std::vector<size_t> sizes = {10,        3 * 1024, 20 * 1024, 1024 * 1024,
                                       20 * 1024, 10,       3 * 1024};
    // Open from before every change: its next move must read the file as it
    // is now, not pages it kept from an earlier read.
    auto kept = db->openTable(table);
    ASSERT_TRUE(kept);
    char seed = 'a';
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string text = memoText(size, seed++);
        auto updated = db->updateRow(table, target, {{memo->name, text}});
        ASSERT_TRUE(updated) << updated.message();
        auto cursor = db->openTable(table);
        ASSERT_TRUE(cursor);
        auto value = (*cursor)->value(memo->name);
        ASSERT_TRUE(value) << value.status().message();
        EXPECT_TRUE(*value == Value(text)) << "memo read back";
        ASSERT_TRUE((*kept)->moveFirst());
        auto seen = (*kept)->value(memo->name);
        ASSERT_TRUE(seen) << seen.status().message();
        EXPECT_TRUE(*seen == Value(text)) << "memo read back by a cursor open from before";
        if (size == sizes[3]) largest = writetest::fileBytes(path).size();
    }
    // A new row with a chained memo, then gone again.
    auto added = db->insertRow(table, {{memo->name, memoText(50 * 1024, 'q')}});
    ASSERT_TRUE(added) << added.status().message();
    ASSERT_TRUE(db->deleteRow(table, *added));
    db.reset();

    auto after = writetest::readRows(path, table);
    ASSERT_EQ(after.size(), rows.size());
    EXPECT_TRUE(after.front().values[memoIndex] == Value(memoText(3 * 1024, seed - 1)));
    // Pages of replaced values are reused: after the megabyte, nothing grows.
    EXPECT_LE(writetest::fileBytes(path).size(), largest);
    writetest::expectIndexesMatchRows(path, table);
    if (codectest::haveMdbtools()) {
        auto csv = writetest::mdbExport(path, table);
        std::string all;
        for (const auto& line : csv) all += line;
        EXPECT_NE(all.find(memoText(3 * 1024, seed - 1)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, LongValueWrite,
                         ::testing::Values("test2V1997.mdb", "test2V2000.mdb"),
                         [](const auto& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
