// Page contents for the transaction tests: every byte depends on the page
// number and a tag, so a page from another place or another moment never
// passes for the expected one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

Bytes patternPage(uint32_t pageSize, uint32_t page, uint64_t tag);
// `pages` pages, page n being patternPage(pageSize, n, tag).
Bytes patternFile(uint32_t pageSize, uint32_t pages, uint64_t tag);
// Copies `page` into `file` as page `number`, growing the file when needed.
void putPage(Bytes& file, uint32_t pageSize, uint32_t number, std::span<const uint8_t> page);

}  // namespace testsupport
