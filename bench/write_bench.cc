// What one card change costs as its table grows: inserts and updates in a
// card table of `jetdb create --cards` holding 10 and 100,000 cards, each
// change its own durable transaction on the disk; the same with a thousand
// changes to one transaction; and each change alone in memory (the engine's
// own work, without the disk). Prints, for each, the time per change at
// 100,000 cards against 10 (flat is 1x), and a durable one-card update
// against the floor of one page write plus fdatasync on the same disk
// (target: at most 4x, the journal's syncs included).
//
// The files go to GF_BENCH_DIR when set, else under the build folder: the
// disk that matters is the one the database is on, and /tmp may be memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/process_runner.h"
#include "bench/ratio_report.h"
#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "jet/file.h"
#include "jet/file_system.h"

namespace {

// The two table sizes every change is measured at; main divides the time at kLarge by the time at
// kSmall.
constexpr size_t kSmall = 10;
constexpr size_t kLarge = 100000;

using bench::benchFolder;

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first card table `jetdb create --cards` makes, as a table to fill.
struct CardShape {
    // The card table's name in the created file, the target of every insert and update.
    std::string table;
    // The table's columns rebuilt as a definition to create tables from; cardFile adds the rows.
    jet::NewTable definition;
};

// Runs jetdb create --cards into a scratch file, reads the first table's columns back, then
// deletes the file. Only the shape is kept.
jet::Result<CardShape> cardShape() {
    const auto path = benchFolder() / "cards-shape.mdb";
    std::filesystem::remove(path);
    if (bench::runQuietly({GF_JETDB_PATH, "create", path.string(), "--cards"}) != 0) {
        return jet::Status::ioError("jetdb create --cards failed for " + path.string());
    }
    JET_ASSIGN(auto db, jet::Database::open(path.string()));
    JET_ASSIGN(auto names, db->tableNames());
    if (names.empty()) return jet::Status::notFound(path.string() + " has no table");
    JET_ASSIGN(jet::TableDef def, db->tableDef(names.front()));
    CardShape shape{names.front(), {}};
    shape.definition.name = def.name;
    for (const jet::Column& column : def.columns) {
        jet::NewColumn added{column.name, column.type};
        // Text columns get 255 as their size; no other type has a size set here.
        if (column.type == jet::ColumnType::Text) added.size = 255;
        added.autoNumber = column.isAutoNumber();
        shape.definition.columns.push_back(std::move(added));
    }
    // The primary key on ID is defined here, not copied: only the columns' names, types and
    // autonumber flags are read back.
    shape.definition.indexes.push_back({"PrimaryKey", {{"ID"}}, true, true});
    std::filesystem::remove(path);
    return shape;
}

// Fixed values per card number. Autonumber columns get Null, Booleans alternate, and Memo is one
// fixed sentence. Name becomes "Card 42" for card 42, and any other column gets card % 10 as text,
// "2" for card 42.
jet::Value cardValue(const jet::NewColumn& column, size_t card) {
    if (column.autoNumber) return jet::Null{};
    switch (column.type) {
        case jet::ColumnType::Boolean:
            return card % 2 == 0;
        case jet::ColumnType::Memo:
            return std::string("When this card enters play, draw a card.");
        default:
            return column.name == "Name" ? "Card " + std::to_string(card)
                                         : std::to_string(card % 10);
    }
}

// Gives the same values as cardValue, but leaves autonumber columns out, since insertRow takes
// values by column name.
jet::ColumnValues cardValues(const jet::NewTable& shape, size_t card) {
    jet::ColumnValues values;
    for (const auto& column : shape.columns) {
        if (!column.autoNumber) values.emplace_back(column.name, cardValue(column, card));
    }
    return values;
}

// A database whose first card table holds `cards` cards, made once per size.
const std::filesystem::path& cardFile(const CardShape& shape, size_t cards) {
    // Cached per size for the whole program, so the 100,000-card file is built once although six
    // benchmarks use it. The path is cached and returned even when creation failed, after the
    // message on stderr.
    static std::map<size_t, std::filesystem::path> made;
    auto found = made.find(cards);
    if (found != made.end()) return found->second;
    const auto path = benchFolder() / ("cards-" + std::to_string(cards) + ".mdb");
    std::filesystem::remove(path);
    jet::NewTable table = shape.definition;
    for (size_t card = 0; card < cards; ++card) {
        std::vector<jet::Value> row;
        // Rows here are positional, with one value per column, autonumber Nulls included.
        for (const auto& column : table.columns) row.push_back(cardValue(column, card));
        table.rows.push_back(std::move(row));
    }
    jet::Status created = jet::createDatabase(path.string(), jet::JetVersion::Jet4, {&table, 1});
    if (!created) std::fprintf(stderr, "%s\n", created.message().c_str());
    return made[cards] = path;
}

CardShape& shape() {
    // Built on first use and kept. A failure prints its status and leaves an empty table name and
    // definition for every later call.
    static CardShape loaded = [] {
        auto shape = cardShape();
        if (!shape) {
            std::fprintf(stderr, "%s\n", shape.status().message().c_str());
            return CardShape{};
        }
        return std::move(*shape);
    }();
    return loaded;
}

// The prepared file copied to a working one, opened for writing: on the disk,
// or in memory when `memory` is given.
std::unique_ptr<jet::Database> openCopy(size_t cards, jet::FileSystem* memory) {
    // Every benchmark starts from a fresh copy of the prepared file at work.mdb, so changes from
    // one run never carry into the next.
    const auto& source = cardFile(shape(), cards);
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    std::string path = (benchFolder() / "work.mdb").string();
    if (memory != nullptr) {
        // In memory, the prepared bytes go into a file of the given file system at the same path,
        // and the database is then opened through that file system.
        auto file = memory->createFile(path);
        if (!file) return nullptr;
        auto bytes = fileBytes(source);
        if (!(*file)->writeAt(0, bytes)) return nullptr;
        options.fileSystem = memory;
    } else {
        std::filesystem::remove(path);
        // The old journal is removed as well, so opening the copy never finds a journal left by an
        // earlier run.
        std::filesystem::remove(path + "-journal");
        std::filesystem::copy_file(source, path);
        auto file = jet::openPosixFile(path, jet::OpenMode::ReadWrite);
        // The copy is synced before timing starts, so flushing its pages is not charged to the
        // first durable change.
        if (file) (void)(*file)->sync();
    }
    auto db = jet::Database::open(path, options);
    if (!db) {
        std::fprintf(stderr, "%s\n", db.status().message().c_str());
        return nullptr;
    }
    return std::move(*db);
}

// Collects every row id in table order by a full scan. A table that cannot be opened gives an
// empty list, and a failed move cuts the list short.
std::vector<jet::RowId> rowIds(jet::Database& db, const std::string& table) {
    std::vector<jet::RowId> ids;
    auto cursor = db.openTable(table);
    if (!cursor) return ids;
    while ((*cursor)->hasRow()) {
        ids.push_back((*cursor)->rowId());
        if (!(*cursor)->moveNext()) break;
    }
    return ids;
}

// Durable and InMemory change the database directly, InMemory on a memory file system; Batched
// changes it inside a shared transaction.
enum class Mode { Durable, Batched, InMemory };

constexpr size_t kBatch = 1000;

// Runs `change` once per iteration: alone, or kBatch to a transaction.
template <typename Change>
void runChanges(benchmark::State& state, jet::Database& db, Mode mode, Change change) {
    std::unique_ptr<jet::Transaction> transaction;
    size_t inBatch = 0;
    // Commits and drops the batch, and a failed commit skips the benchmark. With no transaction
    // open it does nothing, so Durable and InMemory never commit here.
    auto commit = [&]() {
        if (!transaction) return;
        jet::Status committed = transaction->commit();
        if (!committed) state.SkipWithError(committed.message().c_str());
        transaction.reset();
        inBatch = 0;
    };
    for (auto _ : state) {
        // The transaction is begun inside the timed loop, so beginning it is charged to the
        // iteration that opens each batch.
        if (mode == Mode::Batched && !transaction) {
            auto begun = db.beginTransaction();
            if (!begun) {
                state.SkipWithError(begun.status().message().c_str());
                break;
            }
            transaction = std::move(*begun);
        }
        // change takes auto& so that the same lambda works on a Transaction or on the Database, as
        // both offer insertRow and updateRow.
        jet::Status done = transaction ? change(*transaction) : change(db);
        if (!done) {
            state.SkipWithError(done.message().c_str());
            break;
        }
        // With 2500 iterations, commits run after the 1000th and 2000th change inside the timing.
        // The last 500 are committed after the loop, once timing has stopped.
        if (transaction && ++inBatch == kBatch) commit();
    }
    commit();
}

void inserts(benchmark::State& state, size_t cards, Mode mode) {
    auto memory = mode == Mode::InMemory ? jet::makeMemoryFileSystem() : nullptr;
    auto db = openCopy(cards, memory.get());
    if (!db) {
        state.SkipWithError("the card file could not be opened");
        return;
    }
    // New cards number on from the prepared ones, so on the 10-card file the first insert is "Card
    // 10". The new row's id is dropped; only its status counts.
    size_t card = cards;
    runChanges(state, *db, mode, [&](auto& target) -> jet::Status {
        auto id = target.insertRow(shape().table, cardValues(shape().definition, card++));
        return id.status();
    });
}

void updates(benchmark::State& state, size_t cards, Mode mode) {
    auto memory = mode == Mode::InMemory ? jet::makeMemoryFileSystem() : nullptr;
    auto db = openCopy(cards, memory.get());
    if (!db) {
        state.SkipWithError("the card file could not be opened");
        return;
    }
    auto ids = rowIds(*db, shape().table);
    if (ids.empty()) {
        state.SkipWithError("the card table has no rows");
        return;
    }
    // A fixed seed, so every run updates the same sequence of rows.
    std::mt19937 random(7);
    size_t n = 0;
    runChanges(state, *db, mode, [&](auto& target) {
        const jet::RowId row = ids[random() % ids.size()];
        // n makes each new Name differ from every earlier one, so no update writes a value the row
        // already holds.
        return target.updateRow(shape().table, row, {{"Name", "Changed " + std::to_string(n++)}});
    });
}

// The floor that a durable change is compared with: a 64-page file written once, then per
// iteration one page write and one sync.
void pageWriteAndSync(benchmark::State& state) {
    constexpr size_t kPageSize = 4096;
    const auto path = (benchFolder() / "floor.mdb").string();
    {
        std::vector<char> bytes(kPageSize * 64, 'x');
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto file = jet::openPosixFile(path, jet::OpenMode::ReadWrite);
    if (!file) {
        state.SkipWithError(file.status().message().c_str());
        return;
    }
    std::vector<uint8_t> page(kPageSize, 0);
    uint64_t n = 0;
    for (auto _ : state) {
        page[0] = static_cast<uint8_t>(n);
        // Pages are written in turn: n = 65 goes to page 1 at offset 4096. page[0] follows n, so
        // consecutive writes differ.
        jet::Status status = (*file)->writeAt((n++ % 64) * kPageSize, page);
        if (status) status = (*file)->sync();
        if (!status) state.SkipWithError(status.message().c_str());
    }
}

// named("InsertDurable", 10) gives "InsertDurable/10", the form main looks up.
std::string named(const char* what, size_t cards) {
    return std::string(what) + "/" + std::to_string(cards);
}

const char* modeName(Mode mode) {
    switch (mode) {
        case Mode::Durable:
            return "Durable";
        case Mode::Batched:
            // Batched runs under the name InOneTransaction; main's list of names must match these
            // spellings.
            return "InOneTransaction";
        default:
            return "InMemory";
    }
}

void registerAll() {
    // Registers twelve card benchmarks, an insert and an update for each size and mode, then the
    // page floor. The lambdas copy cards and mode because the loop variables end with each pass.
    for (size_t cards : {kSmall, kLarge}) {
        for (Mode mode : {Mode::Durable, Mode::Batched, Mode::InMemory}) {
            const std::string insertName = std::string("Insert") + modeName(mode);
            const std::string updateName = std::string("Update") + modeName(mode);
            benchmark::RegisterBenchmark(named(insertName.c_str(), cards).c_str(),
                                         [=](benchmark::State& s) { inserts(s, cards, mode); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(named(updateName.c_str(), cards).c_str(),
                                         [=](benchmark::State& s) { updates(s, cards, mode); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("PageWriteAndSync", pageWriteAndSync)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Registered after Initialize; RunSpecifiedBenchmarks applies any filter to them as well.
    registerAll();
    bench::RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    std::printf("Card changes, time per change:\n");
    const std::string large = std::to_string(kLarge), small = std::to_string(kSmall);
    for (const char* what : {"InsertDurable", "UpdateDurable", "InsertInOneTransaction",
                             "UpdateInOneTransaction", "InsertInMemory", "UpdateInMemory"}) {
        // The time at 100,000 cards over the time at 10: 30 µs against 25 µs prints 1.2x.
        report.printRatio(std::string(what) + " at " + large + " cards vs " + small,
                          named(what, kLarge), named(what, kSmall), "flat: about 1x");
    }
    // The large file's durable update is set against one page write and sync on the same folder's
    // disk.
    report.printRatio("durable one-card update vs page write + fdatasync",
                      named("UpdateDurable", kLarge), "PageWriteAndSync", "target: at most 4x");
    // Only the working copy is removed; the prepared card files and floor.mdb stay in benchFolder.
    std::filesystem::remove(benchFolder() / "work.mdb");
    return 0;
}
