// What a bulk import costs against the disk's floor: `jetdb import FILE
// VorrsOrsk rows.jsonl --atomic` of 100,000 short cards (bench/card_rows.py)
// into an empty card file of `jetdb create --cards`, beside writing the
// resulting file's bytes to a new file and syncing them once (dd with
// conv=fsync). Both run as fresh processes, in turn: each round imports and
// then writes the floor's copy of the file just made, so the two share the
// disk and the machine's load of that moment. The ratio printed at the end is
// of their medians over the rounds (target: at most 8x).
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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/process_runner.h"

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
        // The input just written would otherwise still be going to the disk
        // during the first timed imports, and their syncs would wait on it.
        ::sync();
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

// Seconds of each round's import and floor, in turn.
std::vector<double> importSeconds;
std::vector<double> floorSeconds;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `argv`, quiet; the seconds it took, or none when it failed.
std::optional<double> timedRun(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    if (bench::runQuietly(argv) != 0) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A round: the import, timed as the benchmark's iteration, then the floor,
// the imported file's bytes written anew and synced once.
void importAtomic(benchmark::State& state) {
    const Files& f = files();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!freshWorkFile(f)) {
            state.SkipWithError("the empty card file could not be copied");
            break;
        }
        const auto imported = timedRun(
            {GF_JETDB_PATH, "import", f.work.string(), kTable, f.rows.string(), "--atomic"});
        if (!imported) {
            state.SkipWithError("jetdb import --atomic failed");
            break;
        }
        state.SetIterationTime(*imported);
        importSeconds.push_back(*imported);
        std::filesystem::remove(f.floor);
        const auto floor = timedRun(
            {"dd", "if=" + f.work.string(), "of=" + f.floor.string(), "bs=1M", "conv=fsync"});
        if (!floor) {
            state.SkipWithError("dd failed");
            break;
        }
        floorSeconds.push_back(*floor);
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
    state.counters["import_ms_median"] = median(importSeconds) * 1e3;
    state.counters["floor_ms_median"] = median(floorSeconds) * 1e3;
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(cards), benchmark::Counter::kIsIterationInvariantRate);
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
    // Nine rounds: enough for a median that one slow moment of the machine
    // does not move.
    benchmark::RegisterBenchmark("ImportAtomic", importAtomic)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!importSeconds.empty() && importSeconds.size() == floorSeconds.size()) {
        std::printf("Bulk import of %zu cards (medians of %zu rounds):\n", cards,
                    importSeconds.size());
        std::printf("  %-58s %8.2fx   (%s)\n",
                    "jetdb import --atomic vs writing its file once + fsync",
                    median(importSeconds) / median(floorSeconds), "target: at most 8x");
    }
    const Files& f = files();
    for (const auto& path : {f.work, f.floor, f.rows, f.empty}) std::filesystem::remove(path);
    std::filesystem::remove(f.work.string() + "-journal");
    std::filesystem::remove(std::filesystem::path(f.work).replace_extension(".ldb"));
    return 0;
}
