// Several changes as one transaction: all of them reach the file on commit,
// none when the transaction is dropped or one of its changes fails; each
// change sees the ones before it (AutoNumbers, index entries, row counts).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "tests/jet/write_test_support.h"

namespace {

using jet::Value;
using writetest::readRows;

Value Null() {
    return Value{jet::Null{}};
}

// A Jet 3 or Jet 4 file with a table of an AutoNumber primary key, an
// indexed text and a memo column, made by the engine's creator.
std::filesystem::path newCardFile(const testsupport::ScratchDir& dir, jet::JetVersion version) {
    jet::NewTable cards{"Cards",
                        {{"ID", jet::ColumnType::Long, 0, true},
                         {"Name", jet::ColumnType::Text, 50},
                         {"CardText", jet::ColumnType::Memo}},
                        {{"PrimaryKey", {{"ID"}}, true, true}, {"Name", {{"Name"}}}},
                        {{Null(), std::string("first")}}};
    auto path = dir.path() / (version == jet::JetVersion::Jet3 ? "cards97.mdb" : "cards.mdb");
    auto status = jet::createDatabase(path.string(), version, {&cards, 1});
    EXPECT_TRUE(status) << status.message();
    return path;
}

class TransactionTest : public ::testing::TestWithParam<jet::JetVersion> {
  protected:
    testsupport::ScratchDir dir_;
};

TEST_P(TransactionTest, ChangesSeeEachOtherAndAllReachTheFileOnCommit) {
    auto path = newCardFile(dir_, GetParam());
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction) << transaction.status().message();
        std::vector<jet::RowId> added;
        for (int i = 0; i < 300; ++i) {
            // Long texts fill pages, so the rows spread over new pages.
            auto row = (*transaction)
                           ->insertRow("Cards", {{"Name", "card " + std::to_string(i)},
                                                 {"CardText", std::string(500, 'x')}});
            ASSERT_TRUE(row) << i << ": " << row.status().message();
            added.push_back(*row);
        }
        ASSERT_TRUE((*transaction)->updateRow("Cards", added[5], {{"Name", std::string("five")}}));
        ASSERT_TRUE((*transaction)->deleteRow("Cards", added[6]));
        auto duplicate = (*transaction)->insertRow("Cards", {{"ID", int32_t{2}}});
        // The second row took AutoNumber 2 within this transaction.
        EXPECT_EQ(duplicate.status().code(), jet::Status::Code::Constraint);
    }
    // The failed insert rolled everything back.
    EXPECT_EQ(readRows(path, "Cards").size(), 1u);

    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE((*transaction)
                            ->insertRow("Cards", {{"Name", "card " + std::to_string(i)},
                                                  {"CardText", std::string(500, 'x')}}));
        }
        ASSERT_TRUE((*transaction)->commit());
        // Committed: the engine's own single changes work again.
        ASSERT_TRUE(db->insertRow("Cards", {{"Name", std::string("after")}}));
    }
    auto rows = readRows(path, "Cards");
    ASSERT_EQ(rows.size(), 302u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].values[0], Value(static_cast<int32_t>(i + 1))) << "row " << i;
    }
    EXPECT_EQ(rows[150].values[1], Value(std::string("card 149")));
    EXPECT_EQ(rows.back().values[1], Value(std::string("after")));
    writetest::expectIndexesMatchRows(path, "Cards");
}

TEST_P(TransactionTest, NothingReachesTheFileUnlessCommitted) {
    auto path = newCardFile(dir_, GetParam());
    const auto original = writetest::fileBytes(path);
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        {
            auto dropped = db->beginTransaction();
            ASSERT_TRUE(dropped);
            ASSERT_TRUE((*dropped)->insertRow("Cards", {{"Name", std::string("dropped")}}));
            // One transaction at a time in a thread: the single changes wait their turn.
            auto single = db->insertRow("Cards", {{"Name", std::string("single")}});
            EXPECT_FALSE(single);
            EXPECT_NE(single.status().message().find("already open"), std::string::npos);
        }
        auto failing = db->beginTransaction();
        ASSERT_TRUE(failing);
        ASSERT_TRUE((*failing)->insertRow("Cards", {{"Name", std::string("kept back")}}));
        EXPECT_FALSE((*failing)->insertRow("Cards", {{"Nope", std::string("x")}}));
        // After a failure the transaction can only roll back.
        EXPECT_FALSE((*failing)->insertRow("Cards", {{"Name", std::string("later")}}));
        auto committed = (*failing)->commit();
        EXPECT_FALSE(committed);
        EXPECT_NE(committed.message().find("Nope"), std::string::npos) << committed.message();
    }
    EXPECT_EQ(writetest::fileBytes(path), original);
}

// Inserted rows' index entries wait until the transaction needs the trees,
// then go in one by one (a few) or with the tree laid out anew (many): a key
// repeated among the waiting ones is refused all the same, and the trees end
// up matching the rows.
TEST_P(TransactionTest, WaitingIndexEntriesKeepTheRules) {
    auto path = newCardFile(dir_, GetParam());
    auto insertCards = [](jet::Transaction& transaction, int count) {
        for (int i = 0; i < count; ++i) {
            auto row = transaction.insertRow("Cards", {{"Name", "card " + std::to_string(i % 7)}});
            if (!row) return row.status();
        }
        return jet::Status::ok();
    };
    {
        // From an empty table: only the waiting keys can be taken.
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->deleteRow("Cards", readRows(*db, "Cards").front().id));
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(insertCards(**transaction, 100));
        auto duplicate = (*transaction)->insertRow("Cards", {{"ID", int32_t{50}}});
        EXPECT_EQ(duplicate.status().code(), jet::Status::Code::Constraint);
    }
    EXPECT_EQ(readRows(path, "Cards").size(), 0u);
    for (int count : {10, 1000, 300}) {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(insertCards(**transaction, count));
        ASSERT_TRUE((*transaction)->commit());
    }
    EXPECT_EQ(readRows(path, "Cards").size(), 1310u);
    {
        // Into a table that holds rows (IDs 2 to 1311): a key past the
        // tree's last entry takes no look down the tree, any other does.
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        struct Case {
            int autoRowsFirst;
            int32_t id;
            bool refused;
        };
        for (const Case& c : {Case{0, 1311, true}, Case{5, 1311, true}, Case{5, 700, true},
                              Case{0, 2, true}, Case{5, 5000, false}}) {
            SCOPED_TRACE("ID " + std::to_string(c.id) + " after " +
                         std::to_string(c.autoRowsFirst) + " rows");
            auto transaction = db->beginTransaction();
            ASSERT_TRUE(transaction);
            ASSERT_TRUE(insertCards(**transaction, c.autoRowsFirst));
            auto given = (*transaction)->insertRow("Cards", {{"ID", c.id}});
            if (c.refused) {
                EXPECT_EQ(given.status().code(), jet::Status::Code::Constraint);
                continue;
            }
            ASSERT_TRUE(given) << given.status().message();
            ASSERT_TRUE((*transaction)->commit());
        }
    }
    EXPECT_EQ(readRows(path, "Cards").size(), 1316u);
    writetest::expectIndexesMatchRows(path, "Cards");
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    EXPECT_TRUE(report->isSound());
    if (codectest::haveMdbtools()) {
        EXPECT_EQ(writetest::mdbExport(path, "Cards").size(), 1317u);
    }
}

// Inserts try the pages the previous insert used; a delete or an update in
// between gives long-value pages back to the file, where the next inserts
// may find them again. Whatever mix one transaction makes, every row lands on
// a page of its table's maps and the file stays sound.
TEST_P(TransactionTest, InsertsAfterOtherChangesLandInTheTablesPages) {
    auto letter = [](int i) { return static_cast<char>('a' + i % 26); };
    auto path = newCardFile(dir_, GetParam());
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        std::vector<jet::RowId> added;
        auto insert = [&](int from, int count) {
            for (int i = from; i < from + count; ++i) {
                auto row = (*transaction)
                               ->insertRow("Cards", {{"Name", "card " + std::to_string(i)},
                                                     {"CardText", std::string(300, letter(i))}});
                ASSERT_TRUE(row) << i << ": " << row.status().message();
                added.push_back(*row);
            }
        };
        insert(0, 120);
        // Whole pages of long values go back to the file.
        for (size_t i = 10; i < 60; ++i) ASSERT_TRUE((*transaction)->deleteRow("Cards", added[i]));
        insert(120, 40);
        ASSERT_TRUE(
            (*transaction)->updateRow("Cards", added[70], {{"CardText", std::string("short")}}));
        insert(160, 40);
        ASSERT_TRUE((*transaction)->commit());
    }
    auto rows = readRows(path, "Cards");
    ASSERT_EQ(rows.size(), 1u + 200u - 50u);
    EXPECT_EQ(rows.back().values[2], Value(std::string(300, letter(199))));
    writetest::expectIndexesMatchRows(path, "Cards");
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    EXPECT_TRUE(report->isSound());
    if (codectest::haveMdbtools()) {
        EXPECT_EQ(writetest::mdbExport(path, "Cards").size(), 1u + rows.size());
    }
}

// Rows prepared away from the file (as a bulk import does on a thread of its
// own), with their image or without it, land exactly as the same rows
// inserted by their values: the two files come out byte for byte alike. A row prepared for another
// form of the table is refused, and nothing of the transaction is saved.
TEST_P(TransactionTest, PreparedRowsLandAsTheirValuesWould) {
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < 400; ++i) {
        jet::ColumnValues row{{"Name", "card " + std::to_string(i)}};
        switch (i % 5) {
            case 0:  // inline, one long-value row, a chain of them
                row.emplace_back("CardText", std::string(static_cast<size_t>(i % 3 * 1500 + 20),
                                                         static_cast<char>('a' + i % 26)));
                break;
            case 1:  // no AutoNumber given is the same as none
                row.emplace_back("ID", Null());
                row.emplace_back("CardText", Null());
                break;
            case 2:  // a number given moves the AutoNumber on
                row.emplace_back("ID", int32_t{1000 + i});
                break;
            case 3:  // names in another order and letter case, a number for the text
                row = {{"cardtext", std::string("short")}, {"NAME", int32_t{i}}};
                break;
            default:
                row.emplace_back("CardText", std::string("caf\xc3\xa9 \xe2\x82\xac"));
        }
        rows.push_back(std::move(row));
    }
    auto byValues = newCardFile(dir_, GetParam());
    const auto prepared = dir_.path() / "prepared.mdb";
    std::filesystem::copy_file(byValues, prepared);
    {
        auto db = writetest::openWritable(byValues);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        for (const auto& row : rows) ASSERT_TRUE((*transaction)->insertRow("Cards", row));
        ASSERT_TRUE((*transaction)->commit());
    }
    {
        auto db = writetest::openWritable(prepared);
        ASSERT_TRUE(db);
        auto def = db->tableDef("Cards");
        ASSERT_TRUE(def);
        const jet::RowPreparer preparer(db->version(), db->codePage(), *def);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        jet::PreparedRow row;
        bool withImage = false;  // every other row's image is left to the insert
        for (const auto& values : rows) {
            withImage = !withImage;
            ASSERT_TRUE(preparer.prepare(values, row, withImage));
            auto added = (*transaction)->insertPrepared("Cards", row);
            ASSERT_TRUE(added) << added.status().message();
        }
        ASSERT_TRUE((*transaction)->commit());
    }
    auto bytesOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(bytesOf(byValues) == bytesOf(prepared));
    EXPECT_EQ(readRows(prepared, "Cards").size(), 1u + rows.size());

    // Prepared for a Name column of another size: refused, nothing saved.
    {
        auto db = writetest::openWritable(prepared);
        ASSERT_TRUE(db);
        auto def = db->tableDef("Cards");
        ASSERT_TRUE(def);
        def->columns[1].length = 20;
        const jet::RowPreparer other(db->version(), db->codePage(), *def);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        jet::PreparedRow row;
        ASSERT_TRUE(other.prepare({{"Name", std::string("x")}}, row));
        auto refused = (*transaction)->insertPrepared("Cards", row);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.status().message().find("prepared for another form of the table"),
                  std::string::npos)
            << refused.status().message();
        EXPECT_FALSE((*transaction)->commit());
    }
    EXPECT_TRUE(bytesOf(byValues) == bytesOf(prepared));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TransactionTest,
                         ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const auto& param) {
                             return param.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

}  // namespace
