// What durability costs: a one-page transaction committed through the
// journal (its own syncs included) against the least any durable page write
// costs on the same disk, one pwrite of the page and one fdatasync. Prints
// the ratio; the target is at most 4.
//
// The files go to GF_BENCH_DIR when set, else under the build folder: the
// disk that matters is the one the database is on, and /tmp may be memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "jet/file.h"
#include "jet/file_system.h"
#include "jet/journal/pager.h"

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kPages = 64;

using bench::benchFolder;

// A fresh database-sized file of kPages pages, synced, with no journal.
std::string freshFile(const std::string& name) {
    std::string path = (benchFolder() / name).string();
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    std::vector<char> bytes(size_t{kPageSize} * kPages, 'x');
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto file = jet::openPosixFile(path, jet::OpenMode::ReadWrite);
    if (file) (void)(*file)->sync();
    return path;
}

void pageWriteAndSync(benchmark::State& state) {
    std::string path = freshFile("floor.mdb");
    auto file = jet::openPosixFile(path, jet::OpenMode::ReadWrite);
    if (!file) {
        state.SkipWithError(file.status().message().c_str());
        return;
    }
    std::vector<uint8_t> page(kPageSize, 0);
    uint64_t n = 0;
    for (auto _ : state) {
        page[0] = static_cast<uint8_t>(n);
        uint32_t number = static_cast<uint32_t>(n++ % kPages);
        jet::Status status = (*file)->writeAt(uint64_t{number} * kPageSize, page);
        if (status) status = (*file)->sync();
        if (!status) state.SkipWithError(status.message().c_str());
    }
    std::filesystem::remove(path);
}

void durableOnePageTransaction(benchmark::State& state) {
    std::string path = freshFile("journal.mdb");
    jet::FileSystem& fs = jet::posixFileSystem();
    auto file = fs.openFile(path, jet::OpenMode::ReadWrite);
    if (!file) {
        state.SkipWithError(file.status().message().c_str());
        return;
    }
    auto pager = jet::Pager::create(fs, **file, path, kPageSize);
    std::vector<uint8_t> page(kPageSize, 0);
    uint64_t n = 0;
    for (auto _ : state) {
        page[0] = static_cast<uint8_t>(n);
        uint32_t number = static_cast<uint32_t>(n++ % kPages);
        auto tx = (*pager)->begin();
        jet::Status status = tx ? tx->write(number, page) : tx.status();
        if (status) status = tx->commit();
        if (!status) state.SkipWithError(status.message().c_str());
    }
    pager->reset();
    std::filesystem::remove(path);
}

// Medians of a few runs: the disk is shared, and one slow fdatasync should
// not decide the ratio.
BENCHMARK(pageWriteAndSync)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(durableOnePageTransaction)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median") {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto floor = reporter.times.find("pageWriteAndSync");
    auto journal = reporter.times.find("durableOnePageTransaction");
    if (floor == reporter.times.end() || journal == reporter.times.end() || floor->second <= 0) {
        return 0;
    }
    std::printf(
        "durable one-page transaction / (page write + fdatasync): %.2f (target: at most 4)\n",
        journal->second / floor->second);
    return 0;
}
