// Indexes kept right through inserts, updates and deletes in copies of the
// indexed real files of both versions: after every batch, each index holds
// exactly one entry per row, in Access's order, through leaf and root splits
// and pages given back. Unique indexes refuse a duplicate with the file left
// byte for byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/jet/write_test_support.h"

namespace {

using jet::Column;
using jet::ColumnType;
using jet::Value;

struct IndexedTable {
    const char* fixture;
    const char* table;
    int inserts;  // enough to split leaves (and the root) where the file has room to
};

// A value for column `column` of new row `i`; distinct for every i.
Value sampleValue(const Column& column, int i) {
    switch (column.type) {
        case ColumnType::Text: {
            std::string text = "Card " + std::to_string(i) + " o'Velisk-" +
                               std::string(static_cast<size_t>(i % 7), 'x');
            size_t limit = column.length / 2u;
            if (limit > 120) text += std::string(120, static_cast<char>('a' + i % 26));
            return text.substr(0, std::max<size_t>(limit, 1));
        }
        case ColumnType::Long:
            return int32_t{100000 + i * 7};
        case ColumnType::Integer:
            return static_cast<int16_t>(1000 + i);
        case ColumnType::Byte:
            return static_cast<uint8_t>(i % 250);
        case ColumnType::Double:
            return i * 1.25;
        case ColumnType::Boolean:
            return i % 2 == 0;
        default:
            return jet::Null{};
    }
}

// Referencing columns take the keys of rows that exist, as the file's
// relationships ask.
jet::ColumnValues sampleRow(const jet::TableDef& def, int i,
                            const std::vector<writetest::ReferencedKeys>& referenced) {
    jet::ColumnValues values;
    for (const auto& column : def.columns) {
        if (column.isAutoNumber()) continue;
        Value value = sampleValue(column, i);
        if (!jet::isNull(value)) values.emplace_back(column.name, value);
    }
    if (referenced.empty()) return values;
    return writetest::withReferencedKeys(referenced, std::move(values), static_cast<size_t>(i));
}

class IndexWrite : public ::testing::TestWithParam<IndexedTable> {};

TEST_P(IndexWrite, EveryIndexFollowsInsertsUpdatesAndDeletes) {
    const auto& param = GetParam();
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(param.fixture);
    size_t before = writetest::readRows(path, param.table).size();
    std::vector<jet::RowId> added;
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto def = db->tableDef(param.table);
        ASSERT_TRUE(def) << def.status().message();
        const auto referenced = writetest::referencedKeys(*db, param.table);
        for (int i = 0; i < param.inserts; ++i) {
            auto id = db->insertRow(param.table, sampleRow(*def, i, referenced));
            ASSERT_TRUE(id) << "row " << i << ": " << id.status().message();
            added.push_back(*id);
        }
    }
    writetest::expectIndexesMatchRows(path, param.table);
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto def = db->tableDef(param.table);
        ASSERT_TRUE(def);
        const auto referenced = writetest::referencedKeys(*db, param.table);
        // Every third new row takes the keys of a row not used yet; every
        // other third goes.
        int fresh = param.inserts + 1000;
        for (size_t i = 0; i < added.size(); ++i) {
            if (i % 3 == 0) {
                auto updated =
                    db->updateRow(param.table, added[i], sampleRow(*def, fresh++, referenced));
                ASSERT_TRUE(updated) << updated.message();
            } else if (i % 3 == 1) {
                auto removed = db->deleteRow(param.table, added[i]);
                ASSERT_TRUE(removed) << removed.message();
            }
        }
    }
    writetest::expectIndexesMatchRows(path, param.table);
    size_t expected = before + added.size() - (added.size() + 1) / 3;
    EXPECT_EQ(writetest::readRows(path, param.table).size(), expected);
    if (codectest::haveMdbtools()) {
        EXPECT_EQ(writetest::mdbExport(path, param.table).size(), expected + 1);
    }
}

TEST_P(IndexWrite, DuplicateInAUniqueIndexIsRefusedAndNothingWritten) {
    const auto& param = GetParam();
    testsupport::ScratchDir dir;
    auto path = dir.copyFixture(param.fixture);
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    auto def = db->tableDef(param.table);
    ASSERT_TRUE(def);
    bool unique = std::any_of(def->indexes.begin(), def->indexes.end(),
                              [](const jet::Index& index) { return index.isUnique(); });
    if (!unique) GTEST_SKIP() << "no unique index";
    const auto referenced = writetest::referencedKeys(*db, param.table);
    auto first = db->insertRow(param.table, sampleRow(*def, 1, referenced));
    ASSERT_TRUE(first) << first.status().message();
    db.reset();
    auto original = writetest::fileBytes(path);

    db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    // Letter case does not make a text key different.
    auto row = sampleRow(*def, 1, referenced);
    for (auto& [name, value] : row) {
        if (auto* text = std::get_if<std::string>(&value)) {
            for (auto& c : *text)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    for (const auto& duplicate : {sampleRow(*def, 1, referenced), row}) {
        auto refused = db->insertRow(param.table, duplicate);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.status().code(), jet::Status::Code::Constraint)
            << refused.status().message();
        EXPECT_NE(refused.status().message().find(param.table), std::string::npos)
            << refused.status().message();
    }
    db.reset();
    EXPECT_TRUE(writetest::fileBytes(path) == original);
}

INSTANTIATE_TEST_SUITE_P(
    IndexedFiles, IndexWrite,
    ::testing::Values(IndexedTable{"indexTestV1997.mdb", "Table1", 60},
                      IndexedTable{"indexTestV2000.mdb", "Table1", 60},
                      IndexedTable{"compIndexTestV1997.mdb", "Table1", 300},
                      IndexedTable{"compIndexTestV2000.mdb", "Table1", 300},
                      IndexedTable{"bigIndexTestV2000.mdb", "Table1", 200},
                      IndexedTable{"testIndexPropertiesV2000.mdb", "TableUnique1_temp", 20},
                      IndexedTable{"testIndexPropertiesV2000.mdb", "TableIgnoreNulls2", 20}),
    [](const auto& param) {
        std::string name = std::string(param.param.fixture) + "_" + param.param.table;
        std::string clean;
        for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return clean;
    });

}  // namespace
