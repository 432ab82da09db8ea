// `jetdb update` and `jetdb delete` racing another writer, whose commit
// makes a row stop matching just before ours takes the write lock: ours must
// choose its rows after that commit, never act on a choice made before it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "tests/support/fixtures.h"
#include "tools/jetdb/row_change.h"

namespace jetdb {
namespace {

// Cards: (1, "A", 0), (2, "B", 0).
void makeCards(const std::string& path) {
    // Builds the Cards table with its primary key on ID and two rows, A and B, each with Flag 0;
    // each row's ID is passed as Null.
    const std::vector<jet::NewTable> tables{
        {"Cards",
         {{"ID", jet::ColumnType::Long, 0, true},
          {"Name", jet::ColumnType::Text, 20},
          {"Flag", jet::ColumnType::Long}},
         {{"PrimaryKey", {{"ID"}}, true, true}},
         {{jet::Null{}, std::string("A"), int32_t{0}},
          {jet::Null{}, std::string("B"), int32_t{0}}}},
    };
    // ASSERT in a void helper returns only from makeCards, so the test carries on and fails later
    // on the card comparison.
    ASSERT_TRUE(jet::createDatabase(path, jet::JetVersion::Jet4, tables));
}

// Name and Flag of every card, in storage order.
std::vector<std::string> cards(const std::string& path) {
    std::vector<std::string> seen;
    auto db = jet::Database::open(path);
    // Any error comes back as a one-element list holding its message, so the comparison in the
    // test fails with that message shown.
    if (!db) return {db.status().message()};
    auto cursor = (*db)->openTable("Cards");
    if (!cursor) return {cursor.status().message()};
    for (; (*cursor)->hasRow(); (void)(*cursor)->moveNext()) {
        auto name = (*cursor)->value("Name");
        auto flag = (*cursor)->value("Flag");
        if (!name || !flag) return {"unreadable"};
        // Each card reads as "Name=Flag", so after the other writer's rename the first card is
        // "A2=0".
        seen.push_back(std::get<std::string>(*name) + "=" +
                       std::to_string(std::get<int32_t>(*flag)));
    }
    return seen;
}

// Our database, but another writer commits just before each of our
// transactions begins: the last moment it could before our write lock.
class RacedDatabase final : public jet::Database {
  public:
    RacedDatabase(std::unique_ptr<jet::Database> inner, std::function<void()> otherCommit)
        : inner_(std::move(inner)), otherCommit_(std::move(otherCommit)) {}

    jet::JetVersion version() const override { return inner_->version(); }
    const std::string& path() const override { return inner_->path(); }
    uint16_t codePage() const override { return inner_->codePage(); }
    jet::Result<std::vector<std::string>> tableNames() override { return inner_->tableNames(); }
    jet::Result<jet::TableDef> tableDef(std::string_view name) override {
        return inner_->tableDef(name);
    }
    jet::Result<std::unique_ptr<jet::Cursor>> openTable(std::string_view name) override {
        return inner_->openTable(name);
    }
    jet::Result<std::vector<jet::Relationship>> relationships() override {
        return inner_->relationships();
    }
    jet::Result<jet::RowId> insertRow(std::string_view table,
                                      const jet::ColumnValues& values) override {
        return inner_->insertRow(table, values);
    }
    jet::Status updateRow(std::string_view table, jet::RowId row,
                          const jet::ColumnValues& changes) override {
        return inner_->updateRow(table, row, changes);
    }
    jet::Status deleteRow(std::string_view table, jet::RowId row) override {
        return inner_->deleteRow(table, row);
    }
    // This is the one override that adds behaviour: the other writer's commit runs before our
    // transaction begins. Any row choice ours made before this call is therefore stale by the time
    // it holds the transaction.
    jet::Result<std::unique_ptr<jet::Transaction>> beginTransaction() override {
        otherCommit_();
        return inner_->beginTransaction();
    }

  private:
    std::unique_ptr<jet::Database> inner_;
    std::function<void()> otherCommit_;
};

// Both our handle and the other writer's handle open the file read-write, so each can change it.
jet::DatabaseOptions writable() {
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    return options;
}

struct Race {
    const char* command;
    RowChange change;
};

// The other writer renames card A to "A2": ours, told to change the cards
// named "A", must change none.
TEST(RowChangeRace, RowsAreChosenAfterAnotherWritersLastCommit) {
    const Race races[] = {
        {"update",
         [](jet::Transaction& t, const jet::TableDef& def, std::span<const jet::RowId> rows) {
             for (jet::RowId row : rows)
                 JET_TRY(t.updateRow(def.name, row, {{"Flag", int32_t{1}}}));
             return jet::Status::ok();
         }},
        {"delete", [](jet::Transaction& t, const jet::TableDef& def,
                      std::span<const jet::RowId> rows) { return t.deleteRows(def.name, rows); }},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.command);
        testsupport::ScratchDir scratch;
        const std::string path = (scratch.path() / "1.mdb").string();
        makeCards(path);
        auto ours = jet::Database::open(path, writable());
        ASSERT_TRUE(ours) << ours.status().message();
        bool renamed = false;
        // On each beginTransaction this opens the file again as a second writer and renames to A2
        // the row a fresh cursor starts on, which is card A. renamed records whether that update
        // succeeded, so the test can tell a race that happened from one that silently did nothing.
        RacedDatabase raced(std::move(*ours), [&] {
            auto other = jet::Database::open(path, writable());
            if (!other) return;
            auto cursor = (*other)->openTable("Cards");
            renamed = cursor && (*other)->updateRow("Cards", (*cursor)->rowId(),
                                                    {{"Name", std::string("A2")}});
        });
        // This check always succeeds, so only the race decides which rows are changed.
        auto none = [](const jet::TableDef&, std::string&) { return jet::Status::ok(); };
        // Name=A selects cards named A. After the rename no card matches, and the command is still
        // expected to finish with kExitDone.
        EXPECT_EQ(changeRowsOf(raced, path, "Cards", readAssignments({"Name=A"}).members, none,
                               race.change),
                  kExitDone);
        EXPECT_TRUE(renamed);
        // "A2=0" shows the renamed card was neither updated nor deleted. "B=0" shows the card that
        // never matched was left alone.
        EXPECT_EQ(cards(path), (std::vector<std::string>{"A2=0", "B=0"}));
    }
}

}  // namespace
}  // namespace jetdb
