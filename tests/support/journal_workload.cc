/*
 * workloadStep() derives the writes of step n from n and the current page count alone. So
 * workloadFileAfter() can replay steps 1 to n on the start file and get the exact file a writer
 * that committed n steps should leave. Page 0 always begins with the step number, which
 * workloadStepOf() reads back.
 */
#include "tests/support/journal_workload.h"

#include <algorithm>

namespace testsupport {
namespace {

constexpr uint32_t kStartPages = 8;
constexpr uint32_t kMaxPages = 40;

}  // namespace

std::vector<PageWrite> workloadStep(uint64_t step, uint32_t pageCount, uint32_t pageSize) {
    std::vector<PageWrite> writes;
    Bytes first = patternPage(pageSize, 0, step);
    // The first 8 bytes of page 0 hold the step, least significant byte first, over the pattern.
    for (size_t i = 0; i < 8; ++i) first[i] = static_cast<uint8_t>(step >> (8 * i));
    writes.push_back({0, std::move(first)});
    const uint64_t others = 1 + step % 3;
    for (uint64_t i = 0; i < others; ++i) {
        // From 1 to 3 more pages, with repeats skipped. Step 1 on 8 pages picks 2654435761 % 8 =
        // 1, then 2654476264 % 8 = 0, which page 0 already holds, so it writes pages 0 and 1.
        auto page = static_cast<uint32_t>((step * 2654435761u + i * 40503u) % pageCount);
        bool taken = std::any_of(writes.begin(), writes.end(),
                                 [&](const PageWrite& w) { return w.page == page; });
        if (!taken) writes.push_back({page, patternPage(pageSize, page, step)});
    }
    // Every third step appends one page while under 40. Starting from 8 pages, step 96 makes the
    // 32nd append and the file stops at 40.
    if (step % 3 == 0 && pageCount < kMaxPages) {
        writes.push_back({pageCount, patternPage(pageSize, pageCount, step)});
    }
    return writes;
}

Bytes workloadStartFile(uint32_t pageSize) {
    Bytes file = patternFile(pageSize, kStartPages, 0);
    std::fill_n(file.begin(), 8, uint8_t{0});  // step 0
    return file;
}

uint64_t workloadStepOf(std::span<const uint8_t> file) {
    uint64_t step = 0;
    for (size_t i = 0; i < 8 && i < file.size(); ++i) step |= uint64_t{file[i]} << (8 * i);
    return step;
}

Bytes workloadFileAfter(uint32_t pageSize, uint64_t step) {
    Bytes file = workloadStartFile(pageSize);
    for (uint64_t s = 1; s <= step; ++s) {
        // The page count comes from the file as replayed so far, the same count the writer had
        // when it ran that step.
        auto pageCount = static_cast<uint32_t>(file.size() / pageSize);
        for (const auto& write : workloadStep(s, pageCount, pageSize)) {
            putPage(file, pageSize, write.page, write.bytes);
        }
    }
    return file;
}

}  // namespace testsupport
