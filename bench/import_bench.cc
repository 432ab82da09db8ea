// What a bulk import costs against the disk's floor: `jetdb import FILE
// VorrsOrsk rows.jsonl --atomic` of 100,000 short cards (bench/card_rows.py)
// into an empty card file of `jetdb create --cards`, beside writing the
// resulting file's bytes to a new file and syncing them once (dd with
// conv=fsync). Both run as fresh processes, one after the other in this run,
// so the ratio printed at the end compares them on the same disk under the
// same load (target: at most 8x).
//
// The imported file is checked once, outside the timing: `jetdb check` must
// find it sound and mdb-count must read every card (a benchmark of a wrong
// file proves nothing). The import's peak resident memory is reported too.
//
//   import_bench [--cards=N] [Google Benchmark flags]
//
// The files go to GF_BENCH_DIR when set, else under the build folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/process_runner.h"
#include "bench/ratio_report.h"

namespace {

constexpr const char* kTable = "VorrsOrsk";

size_t cards = 100000;

struct Files {
    std::filesystem::path empty;  // a card file as `jetdb create --cards` makes it
    std::filesystem::path rows;   // the cards as JSON Lines
    std::filesystem::path work;   // what the import writes
    std::filesystem::path floor;  // the plain copy
    std::string error;            // why there are none
};

const Files& files() {
    static const Files made = [] {
        Files f;
        const auto folder = bench::benchFolder();
        f.empty = folder / "import-empty.mdb";
        f.rows = folder / ("import-" + std::to_string(cards) + ".jsonl");
        f.work = folder / "import-work.mdb";
        f.floor = folder / "import-floor.bin";
        std::filesystem::remove(f.empty);
        if (bench::runQuietly({GF_JETDB_PATH, "create", f.empty.string(), "--cards"}) != 0) {
            f.error = "jetdb create --cards failed for " + f.empty.string();
        } else if (bench::runWritingTo(
                       {"python3", GF_BENCH_SOURCE_DIR "/card_rows.py", std::to_string(cards)},
                       f.rows.string()) != 0) {
            f.error = "bench/card_rows.py failed";
        }
        return f;
    }();
    return made;
}

// Starts a timed step on a fresh copy of the empty card file, its journal gone.
bool freshWorkFile(const Files& f) {
    std::error_code failed;
    std::filesystem::remove(f.work, failed);
    std::filesystem::remove(f.work.string() + "-journal", failed);
    std::filesystem::copy_file(f.empty, f.work, failed);
    return !failed;
}

// The imported file is sound and holds every card: said once, as a failure.
std::string verify(const Files& f) {
    if (bench::runQuietly({GF_JETDB_PATH, "check", f.work.string()}) != 0) {
        return "jetdb check finds faults in " + f.work.string();
    }
    const auto counted = bench::benchFolder() / "import-count.txt";
    if (bench::runWritingTo({"mdb-count", f.work.string(), kTable}, counted.string()) != 0) {
        return "mdb-count cannot read " + f.work.string();
    }
    std::string count;
    std::ifstream(counted) >> count;
    std::filesystem::remove(counted);
    if (count != std::to_string(cards)) {
        return "mdb-count reads " + count + " cards of " + std::to_string(cards);
    }
    return {};
}

void importAtomic(benchmark::State& state) {
    const Files& f = files();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!freshWorkFile(f)) {
            state.SkipWithError("the empty card file could not be copied");
            break;
        }
        state.ResumeTiming();
        if (bench::runQuietly({GF_JETDB_PATH, "import", f.work.string(), kTable, f.rows.string(),
                               "--atomic"}) != 0) {
            state.SkipWithError("jetdb import --atomic failed");
            break;
        }
    }
    if (state.error_occurred()) return;
    if (std::string fault = verify(f); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);  // the import is the largest child so far
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.work)) / 1e6;
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(cards), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: the imported file's bytes written anew and synced once.
void writeAndSyncOnce(benchmark::State& state) {
    const Files& f = files();
    if (!std::filesystem::exists(f.work)) {
        state.SkipWithError("no imported file to copy");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(f.floor);
        state.ResumeTiming();
        if (bench::runQuietly({"dd", "if=" + f.work.string(), "of=" + f.floor.string(), "bs=1M",
                               "conv=fsync"}) != 0) {
            state.SkipWithError("dd failed");
            break;
        }
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.floor)) / 1e6;
}

// --cards=N, taken out of the arguments before Google Benchmark reads them.
bool takeCards(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cards=", 8) == 0) {
            char* end = nullptr;
            cards = std::strtoul(argv[i] + 8, &end, 10);
            if (*end != '\0' || cards == 0) {
                std::fprintf(stderr, "--cards needs a positive number\n");
                return false;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!takeCards(argc, argv)) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Each import is seconds long: a few are enough, and the floor runs after
    // them, on the file they made.
    benchmark::RegisterBenchmark("ImportAtomic", importAtomic)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WriteAndSyncOnce", writeAndSyncOnce)
        ->Iterations(10)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    bench::RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    std::printf("Bulk import of %zu cards:\n", cards);
    report.printRatio("jetdb import --atomic vs writing its file once + fsync", "ImportAtomic",
                      "WriteAndSyncOnce", "target: at most 8x");
    const Files& f = files();
    for (const auto& path : {f.work, f.floor, f.rows, f.empty}) std::filesystem::remove(path);
    std::filesystem::remove(f.work.string() + "-journal");
    std::filesystem::remove(std::filesystem::path(f.work).replace_extension(".ldb"));
    return 0;
}
