// The read side against mdbtools, on the same file in one run:
//
//   full scan     our engine in-process, jetdb export as a process, against
//                 mdb-export and mdb-json as processes and libmdb in-process
//   first row     opening the file and the table and reading the first row,
//                 against the time mdb-export needs to dump the whole table
//   one move      each cursor move, against opening and reading the first row
//
// The file and table come from --file=PATH --table=NAME, or the environment
// (GF_BENCH_FILE, GF_BENCH_TABLE); by default the largest fixture table.
// Other arguments go to Google Benchmark (--benchmark_filter=... and so on).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/mdbtools_scan.h"
#include "bench/process_runner.h"
#include "bench/ratio_report.h"
#include "jet/database.h"

namespace {

// The file and table every benchmark reads; takeOwnArguments fills them before any benchmark runs,
// and the process benchmarks pass them on as command-line arguments.
std::string gFile;
std::string gTable;

// Opens gFile once per call. On failure it marks the benchmark skipped with the library's message
// and returns null, so every caller returns at once on null.
std::unique_ptr<jet::Database> openDatabase(benchmark::State& state) {
    auto db = jet::Database::open(gFile);
    if (!db) {
        state.SkipWithError(db.status().message().c_str());
        return nullptr;
    }
    return std::move(*db);
}

// Opens gTable with the same skip-and-null contract as openDatabase. The callers treat hasRow()
// right after opening as "the table has a first row".
std::unique_ptr<jet::Cursor> openCursor(benchmark::State& state, jet::Database& db) {
    auto cursor = db.openTable(gTable);
    if (!cursor) {
        state.SkipWithError(cursor.status().message().c_str());
        return nullptr;
    }
    return std::move(*cursor);
}

// Resident memory now and at its peak, in KiB, from /proc/self/status.
long procStatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line matches when it starts with field, e.g. "VmRSS:". atol then skips the blanks
        // after the colon and stops at " kB", so "VmRSS:\t  12345 kB" gives 12345.
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    }
    // -1 when the file cannot be read or has no such line; ScanEngine uses the result without
    // checking it, so its counter then carries the -1 into its subtraction.
    return -1;
}

void resetPeakMemory() {
    // The stream is a temporary, so the write is flushed and the file closed at the end of the
    // statement. When the file cannot be opened, nothing is written and nothing reports it.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Times a whole scan per iteration: open the file, open the table, then read every row's values
// and step on. Database and cursor are destroyed at the end of each iteration, so closing them is
// timed too.
void ScanEngine(benchmark::State& state) {
    // The peak is reset before the baseline is read, so peak_rss_growth_KiB is VmHWM after all
    // iterations minus VmRSS now; e.g. 52000 - 40000 gives 12000 KiB.
    resetPeakMemory();
    const long before = procStatusKiB("VmRSS:");
    // rows counts across all iterations, so SetItemsProcessed yields rows per second of real time;
    // 1000 rows over 20 iterations reports 20000 items.
    int64_t rows = 0;
    for (auto _ : state) {
        auto db = openDatabase(state);
        if (!db) return;
        auto cursor = openCursor(state, *db);
        if (!cursor) return;
        for (; cursor->hasRow(); ++rows) {
            auto values = cursor->values();
            // A failed read or move ends the whole benchmark, not only this iteration:
            // SkipWithError, then return.
            if (!values) return state.SkipWithError(values.status().message().c_str());
            benchmark::DoNotOptimize(values->data());
            if (auto status = cursor->moveNext(); !status) {
                return state.SkipWithError(status.message().c_str());
            }
        }
    }
    state.SetItemsProcessed(rows);
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(procStatusKiB("VmHWM:") - before);
}

// libmdb scans in-process, as ScanEngine does. scanWithLibmdb gives the rows it read, or a
// negative number when it cannot open the file or the table.
void ScanLibmdb(benchmark::State& state) {
    int64_t rows = 0;
    for (auto _ : state) {
        const long read = bench::scanWithLibmdb(gFile, gTable);
        if (read < 0) return state.SkipWithError("libmdb cannot open the file or the table");
        rows += read;
    }
    state.SetItemsProcessed(rows);
}

// Each iteration starts the program and waits for it. Any non-zero result skips the benchmark,
// named by argv[0]. No items are counted, so these report time only.
void runProcess(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        if (bench::runQuietly(argv) != 0) {
            return state.SkipWithError((argv[0] + " failed").c_str());
        }
    }
}

void ScanJetdbExport(benchmark::State& state) {
    // GF_JETDB_PATH is a build-time macro for the jetdb program; the mdbtools programs are given
    // by bare name.
    runProcess(state, {GF_JETDB_PATH, "export", gFile, gTable});
}
void ScanMdbExport(benchmark::State& state) {
    runProcess(state, {"mdb-export", gFile, gTable});
}
void ScanMdbJson(benchmark::State& state) {
    runProcess(state, {"mdb-json", gFile, gTable});
}

// Measures getting a first row: open the file, open the table, decode the first values, with every
// object freed each iteration. An empty table only skips the read.
void OpenFirstRow(benchmark::State& state) {
    for (auto _ : state) {
        auto db = openDatabase(state);
        if (!db) return;
        auto cursor = openCursor(state, *db);
        if (!cursor) return;
        if (cursor->hasRow()) benchmark::DoNotOptimize(cursor->values());
    }
}

// One move on an open cursor. Stepping past either end comes back with the
// opposite move, so that every iteration is a move.
enum class Move { Next, Previous, First, Last };

// The database and cursor are opened once, outside the timed loop, so only the moves are measured.
void MoveStep(benchmark::State& state, Move move) {
    auto db = openDatabase(state);
    if (!db) return;
    auto cursor = openCursor(state, *db);
    if (!cursor) return;
    if (!cursor->hasRow()) return state.SkipWithError("the table is empty");
    // Previous starts on the last row, so its first moves have rows before them.
    if (move == Move::Previous) (void)cursor->moveLast();
    for (auto _ : state) {
        jet::Status status;
        switch (move) {
            case Move::Next:
                status = cursor->moveNext();
                // Wrapping costs a second move once per pass: with 100 rows, every hundredth
                // iteration does moveNext and then moveFirst.
                if (status && cursor->eof()) status = cursor->moveFirst();
                break;
            case Move::Previous:
                status = cursor->movePrevious();
                if (status && cursor->bof()) status = cursor->moveLast();
                break;
            case Move::First:
                status = cursor->moveFirst();
                break;
            case Move::Last:
                status = cursor->moveLast();
                break;
        }
        if (!status) return state.SkipWithError(status.message().c_str());
    }
}

void MoveNext(benchmark::State& state) {
    MoveStep(state, Move::Next);
}
void MovePrevious(benchmark::State& state) {
    MoveStep(state, Move::Previous);
}
void MoveFirst(benchmark::State& state) {
    MoveStep(state, Move::First);
}
void MoveLast(benchmark::State& state) {
    MoveStep(state, Move::Last);
}

// Moving on and reading the row, as a form does on "Next".
void MoveNextAndRead(benchmark::State& state) {
    auto db = openDatabase(state);
    if (!db) return;
    auto cursor = openCursor(state, *db);
    if (!cursor) return;
    if (!cursor->hasRow()) return state.SkipWithError("the table is empty");
    for (auto _ : state) {
        auto status = cursor->moveNext();
        if (status && cursor->eof()) status = cursor->moveFirst();
        if (!status) return state.SkipWithError(status.message().c_str());
        // Unlike MoveNext, each iteration also decodes the row's values, so the two differ by the
        // cost of one read.
        benchmark::DoNotOptimize(cursor->values());
    }
}

// Every benchmark uses real time. The process benchmarks spend their time in a child, which this
// process's CPU time would not count, and RatioReport keeps real time, so the ratios compare like
// with like. The registered names are the function names that printSummary looks up.
BENCHMARK(ScanEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanJetdbExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanLibmdb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanMdbExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanMdbJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenFirstRow)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MoveNext)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(MovePrevious)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(MoveFirst)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(MoveLast)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(MoveNextAndRead)->Unit(benchmark::kNanosecond)->UseRealTime();

// An unset or empty variable gives the fallback, so GF_BENCH_TABLE="" still means Table1.
std::string setting(const char* variable, std::string fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Takes --file= and --table= out of argv; the rest is Google Benchmark's.
void takeOwnArguments(int& argc, char** argv) {
    // The environment is read first and the flags after it, so --file= and --table= override it; a
    // flag given twice keeps the later value.
    gFile =
        setting("GF_BENCH_FILE", std::string(GF_FIXTURES_DIR) + "/access/compIndexTestV2000.mdb");
    gTable = setting("GF_BENCH_TABLE", "Table1");
    // argv is compacted in place, and kept is the next free slot after argv[0]: "prog --file=a.mdb
    // --benchmark_filter=Scan" leaves argc 2 with the filter in argv[1].
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--file=", 0) == 0) {
            // 7 and 8 are the lengths of "--file=" and "--table=".
            gFile = arg.substr(7);
        } else if (arg.rfind("--table=", 0) == 0) {
            gTable = arg.substr(8);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

// Runs after every benchmark. A line whose benchmark was filtered out prints nothing, as
// printRatio and printShare print nothing when a benchmark is missing.
void printSummary(const bench::RatioReport& report) {
    std::printf("\nRead benchmark on %s, table %s\n", gFile.c_str(), gTable.c_str());
    std::printf("Full scan, how many times as fast as the peer:\n");
    const char* scanTarget = "target: at least 3x";
    // Each call passes the peer as slower and ours as faster: ScanLibmdb at 120 ms and ScanEngine
    // at 30 ms print 4.0x.
    report.printRatio("engine in-process vs libmdb in-process", "ScanLibmdb", "ScanEngine",
                      scanTarget);
    report.printRatio("engine in-process vs mdb-export process", "ScanMdbExport", "ScanEngine",
                      scanTarget);
    report.printRatio("engine in-process vs mdb-json process", "ScanMdbJson", "ScanEngine",
                      scanTarget);
    report.printRatio("jetdb export process vs mdb-export process", "ScanMdbExport",
                      "ScanJetdbExport", scanTarget);
    report.printRatio("jetdb export process vs mdb-json process", "ScanMdbJson", "ScanJetdbExport",
                      scanTarget);
    std::printf("Open and first row, share of mdb-export's dump of the table:\n");
    // A share is part over whole as a percentage: OpenFirstRow at 0.5 ms against ScanMdbExport at
    // 50 ms prints 1%. The display units differ, but seconds() compares seconds.
    report.printShare("open file + table + read first row", "OpenFirstRow", "ScanMdbExport",
                      "target: at most 2%");
    std::printf("One move, share of opening and reading the first row:\n");
    for (const char* move : {"MoveNext", "MovePrevious", "MoveFirst", "MoveLast"}) {
        // Each move's benchmark name also serves as its label.
        report.printShare(move, move, "OpenFirstRow", "target: at most 1%");
    }
    report.printShare("MoveNextAndRead", "MoveNextAndRead", "OpenFirstRow",
                      "a move and every value read: no target");
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before Initialize. Otherwise --file= and --table= would reach
    // ReportUnrecognizedArguments, and the program would exit with 2.
    takeOwnArguments(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Printed before any run as a check on what the benchmarks read. It is negative when libmdb
    // cannot open the file or the table, and the benchmarks run anyway.
    const long libmdbRows = bench::scanWithLibmdb(gFile, gTable);
    std::printf("%s, table %s: %ld rows as libmdb counts them\n", gFile.c_str(), gTable.c_str(),
                libmdbRows);
    bench::RatioReport report;
    // The report prints to the console as usual and keeps each run's time, which printSummary
    // reads once every run is done.
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    printSummary(report);
    return 0;
}
