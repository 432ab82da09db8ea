// The endless series of page transactions that the kill test's writer
// commits, and the file each prefix of the series leaves. Step n writes the
// step number into page 0, changes a few other pages and, while the file is
// small, sometimes appends one: so the file alone tells which step it claims
// to hold, and whether it holds all of that step and nothing of the next.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/page_patterns.h"

namespace testsupport {

struct PageWrite {
    uint32_t page;  // equal to the page count: an appended page
    Bytes bytes;
};

std::vector<PageWrite> workloadStep(uint64_t step, uint32_t pageCount, uint32_t pageSize);
// The file before step 1.
Bytes workloadStartFile(uint32_t pageSize);
// The step a file (its first page) claims to hold.
uint64_t workloadStepOf(std::span<const uint8_t> file);
// The file after steps 1 to `step`.
Bytes workloadFileAfter(uint32_t pageSize, uint64_t step);

}  // namespace testsupport
