// Relationships kept on every change: a referencing row needs its
// referenced row, a referenced row's delete or key change is refused or
// cascades as the relationship's flags say, all within the change's
// transaction. A small database made here covers the rules; the real
// Access files that declare relationships are held to them too.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "tests/jet/write_test_support.h"

namespace {

using jet::Relationship;
using jet::Value;
using writetest::readRows;

// Short builders for the row values below: Null() for an empty field, L(n) for a Long and T(s) for
// Text, so the tables and cases read as data.
Value Null() {
    return Value{jet::Null{}};
}
Value L(int32_t v) {
    return Value{v};
}
Value T(const char* v) {
    return Value{std::string(v)};
}

// Customers <- Orders <- Details <- Notes, and Customers referring to each
// other. Lookups go through indexes (Customers, Orders by CustomerID,
// Details by its key) and by scans (Details by OrderID, Notes, referrers).
std::filesystem::path newShopFile(const testsupport::ScratchDir& dir, jet::JetVersion version,
                                  bool withOrphan = false) {
    using C = jet::ColumnType;
    // Customers 3 and 4 refer to each other through ReferrerID, which makes a circle for the
    // cascading delete. Notes has no index at all, so every lookup into it is a scan. The fresh
    // row counts are 4, 2, 3 and 2, the same as `start` below.
    std::vector<jet::NewTable> tables{
        {"Customers",
         {{"ID", C::Long}, {"Name", C::Text, 50}, {"ReferrerID", C::Long}},
         {{"PrimaryKey", {{"ID"}}, true, true}},
         {{L(1), T("Ann"), Null()},
          {L(2), T("Bob"), Null()},
          {L(3), T("Cy"), L(4)},
          {L(4), T("Di"), L(3)}}},
        {"Orders",
         {{"OrderID", C::Long}, {"CustomerID", C::Long}, {"Note", C::Text, 50}},
         {{"PrimaryKey", {{"OrderID"}}, true, true}, {"CustomerID", {{"CustomerID"}}}},
         {{L(10), L(1), T("x")}, {L(20), L(2), T("y")}}},
        {"Details",
         {{"OrderID", C::Long}, {"Line", C::Long}, {"Product", C::Text, 10}},
         {{"PrimaryKey", {{"OrderID"}, {"Line"}}, true, true}},
         {{L(10), L(1), T("A")}, {L(10), L(2), T("B")}, {L(20), L(1), T("C")}}},
        {"Notes",
         {{"OrderID", C::Long}, {"Line", C::Long}, {"Text", C::Text, 50}},
         {},
         {{L(10), L(1), T("n1")}, {L(20), L(1), T("n2")}}},
    };
    // One flag word for the relationships that cascade both ways; a zero word refuses both deletes
    // and key changes.
    const uint32_t cascadeBoth = Relationship::kCascadeUpdates | Relationship::kCascadeDeletes;
    // Each entry gives the name, the flags, the referencing table, the referenced table, and the
    // (referencing, referenced) column pairs. The order matters: RelationshipsReadBackAsDeclared
    // expects DetailsNotes at index 2 and NamesOrders at index 4.
    std::vector<Relationship> relationships{
        {"CustomersOrders", 0, "Orders", "Customers", {{"CustomerID", "ID"}}},
        {"OrdersDetails", cascadeBoth, "Details", "Orders", {{"OrderID", "OrderID"}}},
        {"DetailsNotes",
         cascadeBoth,
         "Notes",
         "Details",
         {{"OrderID", "OrderID"}, {"Line", "Line"}}},
        {"CustomersCustomers",
         Relationship::kCascadeDeletes,
         "Customers",
         "Customers",
         {{"ReferrerID", "ID"}}},
        {"NamesOrders", Relationship::kNotEnforced, "Orders", "Customers", {{"Note", "Name"}}},
    };
    // The creator keeps no rules: an orphan can be made for the check to find.
    if (withOrphan) tables[1].rows.push_back({L(30), L(99), T("Ann")});
    // Each version gets its own file name, so a Jet 3 and a Jet 4 file can sit in one scratch
    // directory.
    auto path = dir.path() / (version == jet::JetVersion::Jet3 ? "shop97.mdb" : "shop.mdb");
    auto status = jet::createDatabase(path.string(), version, tables, relationships);
    // EXPECT rather than ASSERT, because the function must still return a path; a failed create
    // shows up here and again when the caller opens the file.
    EXPECT_TRUE(status) << status.message();
    return path;
}

// The first row whose first column holds `key` (and second `second`, if given).
jet::RowId rowOf(jet::Database& db, const std::string& table, int32_t key,
                 std::optional<int32_t> second = std::nullopt) {
    // Scans the whole table with readRows and matches columns 0 and 1 by position, so the key
    // columns must come first.
    for (const auto& row : readRows(db, table)) {
        if (row.values[0] != L(key)) continue;
        if (second && row.values[1] != L(*second)) continue;
        return row.id;
    }
    // Returns a default RowId after the failure is recorded, so the change under test still runs,
    // but against no real row.
    ADD_FAILURE() << "no row " << key << " in " << table;
    return {};
}

// The order is Customers, Orders, Details, Notes, matching Case::counts and `start`.
std::array<size_t, 4> counts(jet::Database& db) {
    return {readRows(db, "Customers").size(), readRows(db, "Orders").size(),
            readRows(db, "Details").size(), readRows(db, "Notes").size()};
}

// How many rows of `table` hold `value` in `column`.
size_t countWhere(jet::Database& db, const std::string& table, size_t column, const Value& value) {
    // Compares whole Values, so L(11) matches only a Long 11. `column` is a position in the row,
    // not a name.
    size_t n = 0;
    for (const auto& row : readRows(db, table)) {
        if (row.values[column] == value) ++n;
    }
    return n;
}

// `change` runs against an open writable database. When `refused` is set, the case expects a
// Constraint status and the file's bytes left unchanged.
struct Case {
    const char* what;
    std::function<jet::Status(jet::Database&)> change;
    bool refused;
    std::array<size_t, 4> counts;  // Customers, Orders, Details, Notes afterwards
};

// Gives each parameterised test its own scratch directory, which is removed with the fixture.
class RelationshipTest : public ::testing::TestWithParam<jet::JetVersion> {
  protected:
    testsupport::ScratchDir dir_;
};

TEST_P(RelationshipTest, ChangesKeepTheRulesOrAreRefusedWhole) {
    using jet::Database;
    // Captures table and values by copy, because the returned function runs after this call has
    // returned.
    auto insert = [](const char* table, jet::ColumnValues values) {
        return [=](Database& db) { return db.insertRow(table, values).status(); };
    };
    // Row counts of a fresh shop file; a refused change must leave exactly these counts.
    const std::array<size_t, 4> start{4, 2, 3, 2};
    // Worked counts. Deleting order 10 takes details (10,1) and (10,2) and note (10,1), so
    // {4,1,1,1}. Deleting customer 3 cascades through ReferrerID to customer 4, whose delete
    // reaches 3 again; neither has orders, so {2,2,3,2}. Customer 1 cannot go, because
    // CustomersOrders has no flags and order 10 refers to it.
    const std::vector<Case> cases{
        {"a referencing row whose key exists",
         insert("Orders", {{"OrderID", L(30)}, {"CustomerID", L(2)}}),
         false,
         {4, 3, 3, 2}},
        {"an orphan", insert("Orders", {{"OrderID", L(30)}, {"CustomerID", L(99)}}), true, start},
        {"a Null key, and a relationship not enforced",
         insert("Orders", {{"OrderID", L(30)}, {"Note", T("nobody")}}),
         false,
         {4, 3, 3, 2}},
        {"a two-column key that exists",
         insert("Notes", {{"OrderID", L(10)}, {"Line", L(2)}}),
         false,
         {4, 2, 3, 3}},
        {"a two-column orphan", insert("Notes", {{"OrderID", L(10)}, {"Line", L(3)}}), true, start},
        {"a two-column key half Null", insert("Notes", {{"OrderID", L(99)}}), false, {4, 2, 3, 3}},
        {"an update that makes an orphan",
         [](Database& db) {
             // Customer 99 does not exist, so the change would leave order 20 an orphan.
             return db.updateRow("Orders", rowOf(db, "Orders", 20), {{"CustomerID", L(99)}});
         },
         true, start},
        {"an update to another existing key",
         [](Database& db) {
             // Customer 1 exists, so the change is allowed and no row count changes.
             return db.updateRow("Orders", rowOf(db, "Orders", 20), {{"CustomerID", L(1)}});
         },
         false, start},
        {"a delete of a referenced row that does not cascade",
         [](Database& db) { return db.deleteRow("Customers", rowOf(db, "Customers", 1)); }, true,
         start},
        {"a delete that cascades down a chain",
         [](Database& db) { return db.deleteRow("Orders", rowOf(db, "Orders", 10)); },
         false,
         {4, 1, 1, 1}},
        {"a key change that does not cascade",
         [](Database& db) {
             // CustomersOrders does not cascade updates and order 10 still refers to ID 1.
             return db.updateRow("Customers", rowOf(db, "Customers", 1), {{"ID", L(5)}});
         },
         true, start},
        {"a key change that cascades down a chain",
         [](Database& db) {
             // OrdersDetails and DetailsNotes both cascade updates, so the new key moves down the
             // chain without changing any count.
             return db.updateRow("Orders", rowOf(db, "Orders", 10), {{"OrderID", L(11)}});
         },
         false, start},
        {"a delete that cascades round a circle",
         [](Database& db) { return db.deleteRow("Customers", rowOf(db, "Customers", 3)); },
         false,
         {2, 2, 3, 2}},
        {"rows deleted together, one taken first by the other's cascade",
         [](Database& db) -> jet::Status {
             // Both ids are read before anything is deleted. Deleting 3 cascades to 4, so the
             // second delete meets a row that is already gone and must still succeed.
             const jet::RowId rows[] = {rowOf(db, "Customers", 3), rowOf(db, "Customers", 4)};
             JET_ASSIGN(auto transaction, db.beginTransaction());
             JET_TRY(transaction->deleteRows("Customers", rows));
             return transaction->commit();
         },
         false,
         {2, 2, 3, 2}},
        {"a change outside every key",
         [](Database& db) {
             return db.updateRow("Customers", rowOf(db, "Customers", 1), {{"Name", T("Anna")}});
         },
         false, start},
    };
    // Each case gets a fresh directory and file, so no case sees another's changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        auto path = newShopFile(dir, GetParam());
        // Taken before the database is opened, to compare against once a refused change has closed
        // the file.
        auto before = writetest::fileBytes(path);
        {
            // The inner scope closes the database before the file's bytes are compared and before
            // the check reads it.
            auto db = writetest::openWritable(path);
            ASSERT_TRUE(db);
            jet::Status status = c.change(*db);
            if (c.refused) {
                EXPECT_EQ(status.code(), jet::Status::Code::Constraint) << status.message();
                // A refusal must name the relationship, in quotes, that it broke.
                EXPECT_NE(status.message().find("relationship \""), std::string::npos)
                    << status.message();
            } else {
                EXPECT_TRUE(status) << status.message();
            }
            EXPECT_EQ(counts(*db), c.counts);
        }
        if (c.refused) {
            // A refused change must write nothing at all, including the rows a partial cascade may
            // have touched.
            EXPECT_EQ(writetest::fileBytes(path), before);
        }
        // Runs for accepted and refused cases alike; either way the file must pass the integrity
        // check.
        auto report = jet::checkDatabaseFile(path.string());
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_TRUE(report->isSound());
    }
}

TEST_P(RelationshipTest, CascadesCarryTheWholeKeyDownTheChain) {
    auto path = newShopFile(dir_, GetParam());
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    // Order 10 becomes 11. OrdersDetails carries the key to both of its details, and DetailsNotes
    // carries the two-column key (11,1) on to note n1.
    ASSERT_TRUE(db->updateRow("Orders", rowOf(*db, "Orders", 10), {{"OrderID", L(11)}}));
    EXPECT_EQ(countWhere(*db, "Details", 0, L(11)), 2u);
    EXPECT_EQ(countWhere(*db, "Details", 0, L(10)), 0u);
    EXPECT_EQ(countWhere(*db, "Notes", 0, L(11)), 1u);
    // What is left refers to rows that exist: the rules hold for what follows.
    EXPECT_TRUE(db->insertRow("Notes", {{"OrderID", L(11)}, {"Line", L(2)}}));
    // After the change no detail is keyed (10,1), so this note would be an orphan.
    EXPECT_EQ(db->insertRow("Notes", {{"OrderID", L(10)}, {"Line", L(1)}}).status().code(),
              jet::Status::Code::Constraint);
}

TEST_P(RelationshipTest, AnOrphanInATransactionLeavesNothingOfIt) {
    auto path = newShopFile(dir_, GetParam());
    auto before = writetest::fileBytes(path);
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction) << transaction.status().message();
        // The cascade also removes details (10,1) and (10,2) inside the transaction, so the next
        // insert finds no order 10.
        ASSERT_TRUE((*transaction)->deleteRow("Orders", rowOf(*db, "Orders", 10)));
        auto orphan = (*transaction)->insertRow("Details", {{"OrderID", L(10)}, {"Line", L(9)}});
        EXPECT_EQ(orphan.status().code(), jet::Status::Code::Constraint);
        // After the refused insert the commit fails too, and the byte comparison after the block
        // shows nothing of the transaction reached the file.
        EXPECT_FALSE((*transaction)->commit());
    }
    EXPECT_EQ(writetest::fileBytes(path), before);
}

TEST_P(RelationshipTest, RelationshipsReadBackAsDeclared) {
    auto path = newShopFile(dir_, GetParam());
    auto db = jet::Database::open(path.string());
    ASSERT_TRUE(db);
    auto relationships = (*db)->relationships();
    ASSERT_TRUE(relationships) << relationships.status().message();
    // Five relationships, read back in the order newShopFile declared them.
    ASSERT_EQ(relationships->size(), 5u);
    const Relationship& notes = (*relationships)[2];
    EXPECT_EQ(notes.name, "DetailsNotes");
    EXPECT_EQ(notes.referencingTable, "Notes");
    EXPECT_EQ(notes.referencedTable, "Details");
    ASSERT_EQ(notes.columns.size(), 2u);
    EXPECT_EQ(notes.columns[1].referencing, "Line");
    EXPECT_TRUE(notes.cascadesDeletes() && notes.cascadesUpdates() && notes.isEnforced());
    EXPECT_FALSE((*relationships)[4].isEnforced());
    // mdbtools reads the same rows.
    auto lines = writetest::mdbExport(path, "MSysRelationships");
    // One row per column pair, 1 + 1 + 2 + 1 + 1 = 6, plus mdbtools' header line makes 7.
    EXPECT_EQ(lines.size(), 7u);
}

// Keeps only the texts of relationship issues, so issues from other areas cannot upset the counts
// below.
std::vector<std::string> relationshipIssues(const std::vector<jet::IntegrityIssue>& issues) {
    std::vector<std::string> texts;
    for (const auto& issue : issues) {
        if (issue.area == jet::IssueArea::Relationship) texts.push_back(issue.text);
    }
    return texts;
}

TEST_P(RelationshipTest, TheCheckFindsOrphansAsFaultsOrNotesByTheFlags) {
    // The orphan order 30 refers to customer 99 and holds the Note "Ann".
    auto path = newShopFile(dir_, GetParam(), true);
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    auto faults = relationshipIssues(report->faults());
    // Only CustomersOrders is enforced with a referencing row that is missing; the orphan counts
    // once.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("relationship \"CustomersOrders\": 1 row(s) of table \"Orders\" "
                             "refer to no row of table \"Customers\""),
              std::string::npos)
        << faults[0];
    // "x" and "y" name no customer; "Ann" does.
    auto notes = relationshipIssues(report->notes());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("\"NamesOrders\" (not enforced): 2 row(s)"), std::string::npos)
        << notes[0];
}

// Files made by Access must give neither faults nor notes for their declared relationships.
TEST(AccessRelationships, RealFilesKeepTheirOwnRules) {
    for (const char* name :
         {"indexTestV1997.mdb", "indexTestV2000.mdb", "testUnicodeCompV2003.mdb"}) {
        SCOPED_TRACE(name);
        auto report = jet::checkDatabaseFile(testsupport::fixturePath(name).string());
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_EQ(relationshipIssues(report->faults()), std::vector<std::string>{});
        EXPECT_EQ(relationshipIssues(report->notes()), std::vector<std::string>{});
    }
}

// Runs every RelationshipTest once per version. The name generator yields "Jet3" and "Jet4", which
// are valid test names.
INSTANTIATE_TEST_SUITE_P(Versions, RelationshipTest,
                         ::testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const auto& param) {
                             return param.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

// The Access files whose Table1 refers to Table2 (cascading deletes) and to
// Table3 (cascading updates).
class AccessRelationshipTest : public ::testing::TestWithParam<const char*> {
  protected:
    testsupport::ScratchDir dir_;
};

TEST_P(AccessRelationshipTest, TheirRulesHold) {
    auto path = dir_.copyFixture(GetParam());
    auto before = writetest::fileBytes(path);
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    // otherfk1 = 99 names no Table2 row, so Table2Table1 refuses the insert and nothing reaches
    // the file.
    auto orphan = db->insertRow("Table1", {{"id", L(50)}, {"otherfk1", L(99)}});
    EXPECT_EQ(orphan.status().code(), jet::Status::Code::Constraint);
    EXPECT_NE(orphan.status().message().find("Table2Table1"), std::string::npos);
    EXPECT_EQ(writetest::fileBytes(path), before);

    // Table3Table1 cascades updates only.
    auto deleted = db->deleteRow("Table3", rowOf(*db, "Table3", 11));
    // Table3Table1 cascades only updates, so a delete of a referenced row is refused.
    EXPECT_EQ(deleted.code(), jet::Status::Code::Constraint) << deleted.message();
    ASSERT_TRUE(db->updateRow("Table3", rowOf(*db, "Table3", 11), {{"id", L(21)}}));
    // The new key 21 reached the two Table1 rows that referred to 11.
    EXPECT_EQ(countWhere(*db, "Table1", 2, L(21)), 2u);
    // Table2Table1 cascades deletes.
    ASSERT_TRUE(db->deleteRow("Table2", rowOf(*db, "Table2", 1)));
    EXPECT_EQ(countWhere(*db, "Table1", 1, L(1)), 0u);
    // Closes the database so that mdbtools and the check read the finished file.
    db.reset();
    auto lines = writetest::mdbExport(path, "Table1");
    EXPECT_EQ(lines.size(), 3u);  // the header, rows 0 and 3
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    EXPECT_TRUE(report->isSound());
}

// The first 13 characters, "indexTestV199" and "indexTestV200", tell the two files apart and drop
// the '.', which test names may not contain.
INSTANTIATE_TEST_SUITE_P(Files, AccessRelationshipTest,
                         ::testing::Values("indexTestV1997.mdb", "indexTestV2000.mdb"),
                         [](const auto& param) { return std::string(param.param).substr(0, 13); });

}  // namespace
