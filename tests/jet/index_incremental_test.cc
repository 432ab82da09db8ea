// Indexes kept in place through long seeded runs of inserts, updates and
// deletes: text, numeric and compound keys, ascending and descending, in new
// databases of both versions (trees of three levels) and in copies of
// Access's own indexed files. After each run every index holds exactly the
// entries its rows make (the keys index_rebuild_test proves equal to
// Access's), the integrity check finds nothing, mdbtools reads the rows, and
// deleting every row leaves each tree an empty root leaf with its pages
// given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "jet/file_system.h"
#include "jet/indexes/index_writer.h"
#include "jet/journal/pager.h"
#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_pages.h"
#include "tests/jet/write_test_support.h"

namespace {

using jet::Column;
using jet::ColumnType;
using jet::JetVersion;
using jet::Value;

// Each character is drawn from 63 letters, digits and the space. length must be at least 1, since
// front and back write into the string; the callers always ask for 2 or more.
std::string randomText(std::mt19937& random, size_t length) {
    static const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
    std::string text;
    for (size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
    // Leading and trailing spaces do not survive a key; keep the ends letters.
    text.front() = 'k';
    text.back() = 'z';
    return text;
}

// A random value a column of an existing table can hold.
Value randomValue(const Column& column, std::mt19937& random) {
    switch (column.type) {
        case ColumnType::Text: {
            // Half the column length, held between 2 and 120, caps the text: a 255-long column
            // gives 127, clamped to 120, so lengths run from 2 to 120; a 10-long column gives 2 to
            // 5.
            const size_t limit = std::clamp<size_t>(column.length / 2u, 2, 120);
            return randomText(random, 2 + random() % (limit - 1));
        }
        // Numbers span -1000 to 999, so equal keys turn up often in a long run.
        case ColumnType::Long:
            return static_cast<int32_t>(random() % 2000) - 1000;
        case ColumnType::Integer:
            return static_cast<int16_t>(static_cast<int>(random() % 2000) - 1000);
        case ColumnType::Byte:
            return static_cast<uint8_t>(random() % 256);
        // Values are multiples of 1/8 from -1250 to 1249.875, which a double holds exactly, so
        // they read back unchanged.
        case ColumnType::Double:
            return (static_cast<double>(random() % 20000) - 10000.0) / 8.0;
        case ColumnType::Boolean:
            return random() % 2 == 0;
        // randomRow drops null values, so columns of other types are never set.
        default:
            return jet::Null{};
    }
}

jet::ColumnValues randomRow(const jet::TableDef& def, std::mt19937& random) {
    jet::ColumnValues values;
    for (const Column& column : def.columns) {
        // Auto-number columns get no value from the row.
        if (column.isAutoNumber()) continue;
        Value value = randomValue(column, random);
        if (!jet::isNull(value)) values.emplace_back(column.name, value);
    }
    return values;
}

// Tallies one run. Refused steps count as neither inserts nor updates, so inserts minus deletes is
// the change in live rows.
struct RunCounts {
    int inserts = 0;
    int updates = 0;
    int deletes = 0;
    int refused = 0;  // duplicates a unique index turned away
};

// `steps` random changes, inserts outweighing deletes until `target` rows
// of ours are live. A refused duplicate must name the table.
RunCounts runRandomChanges(jet::Database& db, const std::string& table, uint32_t seed, int steps,
                           size_t target) {
    std::mt19937 random(seed);
    auto def = db.tableDef(table);
    EXPECT_TRUE(def) << def.status().message();
    RunCounts counts;
    // Without a definition, the run stops at once with zero counts.
    if (!def) return counts;
    // Rows refer only to rows that exist, as the file's relationships ask.
    const auto referenced = writetest::referencedKeys(db, table);
    auto newRow = [&] {
        jet::ColumnValues values = randomRow(*def, random);
        // A table with no relationships takes random rows as they are; otherwise
        // withReferencedKeys sets the key columns, using a seed drawn from the run's generator.
        if (referenced.empty()) return values;
        return writetest::withReferencedKeys(referenced, std::move(values), random());
    };
    std::vector<jet::RowId> live;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + ", seed " + std::to_string(seed));
        // Below target, rolls 0-5 insert, 6-7 update and 8-9 delete (60/20/20); at or past target,
        // 0-2 insert, 3-7 update and 8-9 delete (30/50/20). An empty live list always inserts,
        // because updates and deletes pick a live row.
        const auto roll = static_cast<unsigned>(random() % 10);
        const bool grow = live.size() < target;
        if (live.empty() || roll < (grow ? 6u : 3u)) {
            auto id = db.insertRow(table, newRow());
            // A Constraint refusal is expected, and its message is checked for the table's name.
            // Any other failure ends the run with the counts so far.
            if (!id && id.status().code() == jet::Status::Code::Constraint) {
                EXPECT_NE(id.status().message().find(table), std::string::npos);
                ++counts.refused;
                continue;
            }
            EXPECT_TRUE(id) << id.status().message();
            if (!id) return counts;
            live.push_back(*id);
            ++counts.inserts;
        } else if (roll < 8) {
            const jet::RowId row = live[random() % live.size()];
            jet::Status updated = db.updateRow(table, row, newRow());
            // A refused update is only counted; unlike a refused insert, its message is not
            // checked.
            if (updated.code() == jet::Status::Code::Constraint) {
                ++counts.refused;
                continue;
            }
            EXPECT_TRUE(updated) << updated.message();
            if (!updated) return counts;
            ++counts.updates;
        } else {
            const size_t at = random() % live.size();
            jet::Status removed = db.deleteRow(table, live[at]);
            EXPECT_TRUE(removed) << removed.message();
            if (!removed) return counts;
            // Erasing by position keeps live to rows still in the table, so later picks never name
            // a deleted row.
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            ++counts.deletes;
        }
    }
    return counts;
}

// Runs `body` on the database at `path` held in memory, then writes the
// result back: the runs make thousands of changes, and a disk's syncs
// would only slow them.
void changeInMemory(const std::filesystem::path& path,
                    const std::function<void(jet::Database&)>& body) {
    // The file's bytes are copied into a memory file system under the same path, where
    // openWritable then finds them.
    auto memory = jet::makeMemoryFileSystem();
    {
        auto file = memory->createFile(path.string());
        ASSERT_TRUE(file) << file.status().message();
        ASSERT_TRUE((*file)->writeAt(0, writetest::fileBytes(path)));
    }
    {
        // An ASSERT failing here returns from changeInMemory before the disk file is rewritten.
        // The block ends the database before its bytes are read back.
        auto db = writetest::openWritable(path, memory.get());
        ASSERT_TRUE(db);
        body(*db);
    }
    auto file = memory->openFile(path.string(), jet::OpenMode::ReadOnly);
    ASSERT_TRUE(file) << file.status().message();
    auto size = (*file)->size();
    ASSERT_TRUE(size);
    std::vector<uint8_t> bytes(static_cast<size_t>(*size));
    ASSERT_TRUE((*file)->readAt(0, bytes));
    // The whole memory image replaces the disk file, which is truncated first so no old bytes
    // remain past its end.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void expectSound(const std::filesystem::path& path) {
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    // Each fault is reported on its own, so a failure shows what the check found.
    for (const auto& fault : report->faults()) ADD_FAILURE() << fault.text;
    EXPECT_TRUE(report->isSound());
}

void expectMdbtoolsReads(const std::filesystem::path& path, const std::string& table) {
    if (!codectest::haveMdbtools()) return;
    const size_t rows = writetest::readRows(path, table).size();
    // mdb-export prints a header line and then one line per row, hence rows + 1.
    EXPECT_EQ(writetest::mdbExport(path, table).size(), rows + 1) << "mdb-export's lines";
}

// Levels of the tree under real index `real` of the table.
int treeDepth(const std::filesystem::path& path, const std::string& table, size_t real) {
    // The file is opened read-only on its own, so this must run after changeInMemory has written
    // the file back.
    auto file = jet::openPosixFile(path.string(), jet::OpenMode::ReadOnly);
    auto header = jet::readDatabaseHeader(**file);
    auto context = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 64);
    auto catalog = jet::Catalog::load(*context);
    const jet::CatalogEntry* entry = catalog->findUserTable(table);
    auto definition = jet::readTableDefinition(context->pages, *context->format, entry->tdefPage(),
                                               context->header.codePage);
    uint32_t page = definition->realIndexes.at(real).rootPage;
    // Walks down the leftmost edge, taking the first entry's child, or the tail page when an
    // intermediate page has no entries. A lone root leaf gives 1; 0 means no leaf was reached
    // within kMaxIndexTreeDepth levels.
    for (int depth = 1; depth <= jet::kMaxIndexTreeDepth; ++depth) {
        auto bytes = context->pages.page(page);
        auto parsed = jet::parseIndexPage(header->version, page, (*bytes)->bytes());
        EXPECT_TRUE(parsed) << parsed.status().message();
        if (!parsed || parsed->kind == jet::IndexPageKind::Leaf) return depth;
        page = parsed->entries.empty() ? parsed->tailPage : parsed->entries.front().childPage;
    }
    return 0;
}

void deleteEveryRow(const std::filesystem::path& path, const std::string& table) {
    changeInMemory(path, [&](jet::Database& db) {
        // Rows are read through the same open database and then deleted one by one; a failed
        // delete stops the rest.
        for (const auto& row : writetest::readRows(db, table)) {
            jet::Status removed = db.deleteRow(table, row.id);
            ASSERT_TRUE(removed) << removed.message();
        }
    });
}

// A card-like table: a long text key (few entries a page, so three levels
// come soon), a descending number, and a compound key.
jet::NewTable cardTable(JetVersion version) {
    jet::NewTable table;
    table.name = "Cards";
    table.columns = {{"ID", ColumnType::Long, 0, true},
                     {"Name", ColumnType::Text, 255},
                     {"Power", ColumnType::Long},
                     {"Rank", ColumnType::Double},
                     {"Shiny", ColumnType::Boolean}};
    // Jet 4 descending text keys are not built; Jet 3's are.
    const bool nameDown = version == JetVersion::Jet3;
    // Each index column is a name with an optional ascending flag: ByName runs descending only in
    // Jet 3, ByPower runs descending, and ByRankShinyName mixes the two directions.
    table.indexes = {{"PrimaryKey", {{"ID"}}, true, true},
                     {"ByName", {{"Name", !nameDown}}},
                     {"ByPower", {{"Power", false}}},
                     {"ByRankShinyName", {{"Rank"}, {"Shiny", false}, {"Name"}}},
                     {"UniquePowerRank", {{"Power"}, {"Rank", false}}, false, true}};
    return table;
}

// Long names so that text pages hold few entries.
jet::ColumnValues cardRow(std::mt19937& random) {
    // Names run 200 to 249 characters, Power runs -2500 to 2499, Rank is one of 64 quarter steps
    // from 0 to 15.75, and Shiny is true about one time in three. Name comes first, so resizing to
    // 1 keeps only the name. Power and Rank make 5000 × 64 = 320000 pairs, so a pair repeats
    // rarely but can.
    return {{"Name", randomText(random, 200 + random() % 50)},
            {"Power", static_cast<int32_t>(random() % 5000) - 2500},
            {"Rank", static_cast<double>(random() % 64) / 4.0},
            {"Shiny", random() % 3 == 0}};
}

struct NewDatabaseCase {
    JetVersion version;
    uint32_t seed;
};

class IndexIncremental : public ::testing::TestWithParam<NewDatabaseCase> {};

TEST_P(IndexIncremental, LongRandomRunKeepsEveryIndexEqualToItsRows) {
    const auto [version, seed] = GetParam();
    testsupport::ScratchDir dir;
    const auto path = dir.path() / "cards.mdb";
    const jet::NewTable table = cardTable(version);
    ASSERT_TRUE(jet::createDatabase(path.string(), version, {&table, 1}));

    // Our own model of the rows: what each live row must read back as.
    std::map<int32_t, jet::ColumnValues> model;
    // One generator drives every choice, so a seed replays the same run.
    std::mt19937 random(seed);
    int32_t nextNumber = 1;
    changeInMemory(path, [&](jet::Database& database) {
        jet::Database* db = &database;
        std::vector<std::pair<jet::RowId, int32_t>> live;
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const auto roll = static_cast<unsigned>(random() % 10);
            // Inserts fill the table to 100 rows first; after that, rolls 0-5 insert, 6-7 update
            // and 8-9 delete.
            if (live.size() < 100 || roll < 6) {
                jet::ColumnValues row = cardRow(random);
                auto id = db->insertRow("Cards", row);
                if (!id) {
                    // Only a Constraint refusal is allowed, and it adds nothing to live or to the
                    // model.
                    ASSERT_EQ(id.status().code(), jet::Status::Code::Constraint)
                        << id.status().message();
                    continue;
                }
                // A refused row takes no number.
                live.emplace_back(*id, nextNumber);
                // The check below reads values[0] as this number, so the test relies on accepted
                // inserts taking IDs 1, 2, 3 and so on in turn.
                model[nextNumber++] = row;
            } else if (roll < 8) {
                auto& [row, number] = live[random() % live.size()];
                jet::ColumnValues changes = cardRow(random);
                if (random() % 2 == 0) changes.resize(1);  // the name alone
                jet::Status updated = db->updateRow("Cards", row, changes);
                if (!updated) {
                    ASSERT_EQ(updated.code(), jet::Status::Code::Constraint) << updated.message();
                    continue;
                }
                // Each changed column overwrites the model value of the same name, so a name-only
                // change leaves Power, Rank and Shiny as they were.
                for (const auto& [name, value] : changes) {
                    for (auto& [oldName, oldValue] : model[number]) {
                        if (oldName == name) oldValue = value;
                    }
                }
            } else {
                const size_t at = random() % live.size();
                // The row leaves both the table and the model, which is keyed by its number.
                ASSERT_TRUE(db->deleteRow("Cards", live[at].first));
                model.erase(live[at].second);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    });
    writetest::expectIndexesMatchRows(path, "Cards");
    expectSound(path);
    expectMdbtoolsReads(path, "Cards");
    // Real index 1 is taken as ByName, whose keys of 200 characters or more fit few to a page.
    EXPECT_GE(treeDepth(path, "Cards", 1), 3) << "the name index should have three levels";

    // Rows are read back from disk and matched to the model by their ID number.
    auto rows = writetest::readRows(path, "Cards");
    ASSERT_EQ(rows.size(), model.size());
    for (const auto& row : rows) {
        const int32_t number = std::get<int32_t>(row.values[0]);
        ASSERT_EQ(model.count(number), 1u) << "row " << number;
        const auto& expected = model[number];
        // In column order, values[1] is Name and values[2] is Power, while the model keeps
        // cardRow's order, with Name at 0 and Power at 1.
        EXPECT_EQ(row.values[1], expected[0].second) << "row " << number;
        EXPECT_EQ(row.values[2], expected[1].second) << "row " << number;
    }

    deleteEveryRow(path, "Cards");
    // The emptied trees must still match their now empty rows and pass the check.
    writetest::expectIndexesMatchRows(path, "Cards");
    expectSound(path);
    // Every real index must shrink back to a single root leaf; table.indexes.size() is used as the
    // count of real indexes.
    for (size_t real = 0; real < table.indexes.size(); ++real) {
        EXPECT_EQ(treeDepth(path, "Cards", real), 1) << "real index " << real;
    }
}

INSTANTIATE_TEST_SUITE_P(
    NewDatabases, IndexIncremental,
    ::testing::Values(NewDatabaseCase{JetVersion::Jet3, 11}, NewDatabaseCase{JetVersion::Jet4, 12}),
    [](const auto& testInfo) {
        // The cases are named Jet3Seed11 and Jet4Seed12.
        return std::string(testInfo.param.version == JetVersion::Jet3 ? "Jet3" : "Jet4") + "Seed" +
               std::to_string(testInfo.param.seed);
    });

// Keys arriving in order split at the end of their level: the page the
// newcomer leaves behind is full. Ascending keys grow the right end,
// descending ones the left; long labels make many leaves from few rows.
TEST(IndexIncrementalOrder, KeysInOrderLeaveFullPages) {
    for (JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
        SCOPED_TRACE(version == JetVersion::Jet3 ? "Jet 3" : "Jet 4");
        testsupport::ScratchDir dir;
        const auto path = dir.path() / "ordered.mdb";
        jet::NewTable table;
        table.name = "Ordered";
        table.columns = {{"ID", ColumnType::Long, 0, true},
                         {"Down", ColumnType::Long},
                         {"Label", ColumnType::Text, 200}};
        table.indexes = {{"PrimaryKey", {{"ID"}}, true, true},
                         {"ByLabel", {{"Label"}}},
                         {"ByDownLabel", {{"Down", false}, {"Label"}}}};
        ASSERT_TRUE(jet::createDatabase(path.string(), version, {&table, 1}));
        // Each label is a zero-padded number followed by 150 x's, 155 characters in all, so text
        // order matches insert order. In ByDownLabel, the descending Down puts each new key at the
        // left end instead.
        const int rows = 150;
        changeInMemory(path, [&](jet::Database& db) {
            for (int i = 0; i < rows; ++i) {
                char number[8];
                std::snprintf(number, sizeof number, "%05d", i);
                const std::string label = std::string(number) + std::string(150, 'x');
                auto id = db.insertRow("Ordered", {{"Down", int32_t{i}}, {"Label", label}});
                ASSERT_TRUE(id) << id.status().message();
            }
        });
        writetest::expectIndexesMatchRows(path, "Ordered");
        expectSound(path);

        auto file = jet::openPosixFile(path.string(), jet::OpenMode::ReadOnly);
        auto header = jet::readDatabaseHeader(**file);
        auto context = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 64);
        auto catalog = jet::Catalog::load(*context);
        auto definition = jet::readTableDefinition(
            context->pages, *context->format, catalog->findUserTable("Ordered")->tdefPage(), 1252);
        ASSERT_TRUE(definition);
        for (size_t real : {size_t{1}, size_t{2}}) {
            SCOPED_TRACE("real index " + std::to_string(real));
            // The leftmost leaf, then along the level.
            uint32_t page = definition->realIndexes[real].rootPage;
            std::vector<size_t> freeSpace;
            // Descends the leftmost edge, then follows each leaf's nextPage until it reaches 0;
            // the cap of 1000 hops keeps a cycle from running forever.
            for (int hops = 0; page != 0 && hops < 1000; ++hops) {
                auto bytes = context->pages.page(page);
                ASSERT_TRUE(bytes);
                auto parsed = jet::parseIndexPage(version, page, (*bytes)->bytes());
                ASSERT_TRUE(parsed) << parsed.status().message();
                if (parsed->kind == jet::IndexPageKind::Intermediate) {
                    page = parsed->entries.empty() ? parsed->tailPage
                                                   : parsed->entries.front().childPage;
                    continue;
                }
                // Bytes 2 and 3 of a leaf are read as its free space, low byte first.
                freeSpace.push_back(size_t{(*bytes)->bytes()[2]} | size_t{(*bytes)->bytes()[3]}
                                                                       << 8);
                page = parsed->nextPage;
            }
            // At least three leaves are needed for the check to mean anything.
            ASSERT_GE(freeSpace.size(), 3u);
            // Only the growing end may have room for more than one entry.
            const size_t roomy = static_cast<size_t>(std::count_if(
                freeSpace.begin(), freeSpace.end(), [](size_t bytes) { return bytes >= 2 * 170; }));
            // Leaves with 2 × 170 = 340 or more free bytes count as roomy.
            EXPECT_LE(roomy, 1u);
        }
    }
}

// One run over a copied Access file: the table to change, the seed, and how many steps to take.
struct FixtureRun {
    const char* fixture;
    const char* table;
    uint32_t seed;
    int steps;
};

class IndexIncrementalFixture : public ::testing::TestWithParam<FixtureRun> {};

TEST_P(IndexIncrementalFixture, RandomRunInACopyOfAnAccessFileStaysSound) {
    const auto& param = GetParam();
    testsupport::ScratchDir dir;
    const auto path = dir.copyFixture(param.fixture);
    const size_t before = writetest::readRows(path, param.table).size();
    RunCounts counts;
    changeInMemory(path, [&](jet::Database& db) {
        // The run aims for 400 live rows of its own, on top of those the file already had.
        counts = runRandomChanges(db, param.table, param.seed, param.steps, 400);
    });
    // More than a third of the steps must be inserts (over 133 of 400), and at least one must be a
    // delete, so both paths are exercised.
    EXPECT_GT(counts.inserts, param.steps / 3);
    EXPECT_GT(counts.deletes, 0);
    writetest::expectIndexesMatchRows(path, param.table);
    expectSound(path);
    // Refused steps change nothing, so the row count moves by exactly inserts minus deletes.
    EXPECT_EQ(writetest::readRows(path, param.table).size(),
              before + static_cast<size_t>(counts.inserts - counts.deletes));
    expectMdbtoolsReads(path, param.table);
}

INSTANTIATE_TEST_SUITE_P(AccessFiles, IndexIncrementalFixture,
                         ::testing::Values(FixtureRun{"indexTestV1997.mdb", "Table1", 5, 400},
                                           FixtureRun{"indexTestV2000.mdb", "Table1", 6, 400},
                                           FixtureRun{"compIndexTestV1997.mdb", "Table1", 7, 500},
                                           FixtureRun{"compIndexTestV2000.mdb", "Table1", 8, 500},
                                           FixtureRun{"bigIndexTestV2000.mdb", "Table1", 9, 500}),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.fixture;
                             // Test names are the fixture's file name up to its first dot, for
                             // example indexTestV1997.
                             return name.substr(0, name.find('.'));
                         });

}  // namespace

namespace {

// The whole-tree rebuild, kept for filling an index at once, lays a tree the
// in-place edits have grown out again from its rows: the same entries, a
// sound file.
TEST(IndexRebuildWhole, LaysOutAGrownTreeAgainFromItsRows) {
    for (JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
        SCOPED_TRACE(version == JetVersion::Jet3 ? "Jet 3" : "Jet 4");
        testsupport::ScratchDir dir;
        const auto path = dir.path() / "rebuilt.mdb";
        const jet::NewTable table = cardTable(version);
        ASSERT_TRUE(jet::createDatabase(path.string(), version, {&table, 1}));
        std::mt19937 random(3);
        // 120 inserts first grow the trees by in-place edits; a Constraint refusal is allowed.
        changeInMemory(path, [&](jet::Database& db) {
            for (int i = 0; i < 120; ++i) {
                auto id = db.insertRow("Cards", cardRow(random));
                ASSERT_TRUE(id || id.status().code() == jet::Status::Code::Constraint);
            }
        });

        auto file = jet::openPosixFile(path.string(), jet::OpenMode::ReadWrite);
        ASSERT_TRUE(file);
        auto header = jet::readDatabaseHeader(**file);
        ASSERT_TRUE(header);
        // A Pager over the same file supplies the transaction that the rebuild writes through.
        auto pager = jet::Pager::create(jet::posixFileSystem(), **file, path.string(),
                                        jet::formatFor(version).pageSize);
        ASSERT_TRUE(pager) << pager.status().message();
        auto context = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 64);
        auto catalog = jet::Catalog::load(*context);
        ASSERT_TRUE(catalog);
        auto definition = jet::readTableDefinition(
            context->pages, *context->format, catalog->findUserTable("Cards")->tdefPage(), 1252);
        ASSERT_TRUE(definition);
        std::vector<std::pair<jet::RowId, std::vector<Value>>> rows;
        {
            // The cursor reads every row with its RowId before any index changes, and the block
            // ends the cursor before writing starts.
            auto cursor = jet::TableCursor::open(context, *definition);
            ASSERT_TRUE(cursor);
            while ((*cursor)->hasRow()) {
                auto values = (*cursor)->values();
                ASSERT_TRUE(values);
                rows.emplace_back((*cursor)->rowId(), std::move(*values));
                ASSERT_TRUE((*cursor)->moveNext());
            }
        }
        auto transaction = (*pager)->begin();
        ASSERT_TRUE(transaction) << transaction.status().message();
        {
            jet::TransactionPages pages(*transaction, context->pages);
            jet::PageAllocator allocator(pages, *context->format);
            jet::IndexWriter writer(pages, allocator, *context->format, definition->def.tdefPage);
            for (const jet::RealIndex& index : definition->realIndexes) {
                std::vector<jet::IndexEntry> entries;
                // Entries are given newest row first, the reverse of the cursor's order, and
                // expectIndexesMatchRows still demands exactly the rows' entries afterwards.
                for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                    auto key = jet::buildIndexKey(version, "index", index.columns,
                                                  definition->def.columns, it->second);
                    ASSERT_TRUE(key) << key.status().message();
                    entries.push_back({std::move(*key), it->first, 0});
                }
                // Each real index is laid out again from the complete list of its rows' keys.
                jet::Status rebuilt = writer.rebuild(index, "index", std::move(entries));
                ASSERT_TRUE(rebuilt) << rebuilt.message();
            }
            ASSERT_TRUE(pages.flush());
        }
        ASSERT_TRUE(transaction->commit());
        // The pager writes through the context's file: it goes first.
        pager->reset();
        context.reset();
        writetest::expectIndexesMatchRows(path, "Cards");
        expectSound(path);
    }
}

}  // namespace
