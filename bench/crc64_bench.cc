// The journal's checksum by its two paths: the portable tables against
// Crc64 as the engine calls it (folding with carry-less multiplication where
// the processor has it). Bytes per second over 4096-byte pages and over the
// 512-byte sectors the journal actually sums; prints how much faster Crc64 is.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <vector>

#include "bench/ratio_report.h"
#include "jet/util/crc64.h"
#include "jet/util/crc64_paths.h"

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kSectorSize = 512;
// 256 KiB: several pages, as a commit sums them, still in the cache.
constexpr size_t kBufferSize = 64 * kPageSize;

const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> filled(kBufferSize);
        for (size_t i = 0; i < filled.size(); ++i) filled[i] = static_cast<uint8_t>(i * 131 + 7);
        return filled;
    }();
    return bytes;
}

template <typename Sum>
void sumPieces(benchmark::State& state, size_t pieceSize, Sum sum) {
    const auto bytes = std::span<const uint8_t>(buffer());
    size_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sum(bytes.subspan(offset, pieceSize)));
        offset = (offset + pieceSize) % bytes.size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pieceSize));
}

uint64_t byTables(std::span<const uint8_t> bytes) {
    return ~jet::crc64_paths::updateByTables(~uint64_t{0}, bytes);
}

void tablesOverPages(benchmark::State& state) {
    sumPieces(state, kPageSize, byTables);
}
void crc64OverPages(benchmark::State& state) {
    sumPieces(state, kPageSize, jet::Crc64::of);
}
void tablesOverSectors(benchmark::State& state) {
    sumPieces(state, kSectorSize, byTables);
}
void crc64OverSectors(benchmark::State& state) {
    sumPieces(state, kSectorSize, jet::Crc64::of);
}

BENCHMARK(tablesOverPages);
BENCHMARK(crc64OverPages);
BENCHMARK(tablesOverSectors);
BENCHMARK(crc64OverSectors);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    report.printRatio("Crc64::of against the tables, 4096-byte pages", "tablesOverPages",
                      "crc64OverPages", "folding where the processor has it");
    report.printRatio("Crc64::of against the tables, 512-byte sectors", "tablesOverSectors",
                      "crc64OverSectors", "folding where the processor has it");
    return 0;
}
