/*
 * patternPage() fills a page with splitmix64 output seeded from the page number and the tag, so
 * the same arguments always give the same bytes. patternFile() and putPage() lay such pages out at
 * offset page number × pageSize.
 */
#include "tests/support/page_patterns.h"

#include <algorithm>

namespace testsupport {

Bytes patternPage(uint32_t pageSize, uint32_t page, uint64_t tag) {
    // splitmix64, seeded by page and tag.
    uint64_t state = (tag << 32) ^ page ^ 0x9E3779B97F4A7C15;
    Bytes bytes(pageSize);
    for (size_t i = 0; i < bytes.size(); i += 8) {
        uint64_t z = (state += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        z ^= z >> 31;
        // Words are stored low byte first. A page size that is not a multiple of 8 takes only part
        // of the last word.
        for (size_t b = 0; b < 8 && i + b < bytes.size(); ++b) {
            bytes[i + b] = static_cast<uint8_t>(z >> (8 * b));
        }
    }
    return bytes;
}

Bytes patternFile(uint32_t pageSize, uint32_t pages, uint64_t tag) {
    Bytes file;
    for (uint32_t n = 0; n < pages; ++n) putPage(file, pageSize, n, patternPage(pageSize, n, tag));
    return file;
}

void putPage(Bytes& file, uint32_t pageSize, uint32_t number, std::span<const uint8_t> page) {
    size_t at = size_t{number} * pageSize;
    // Writing past the end grows the file with zeros: page 3 of 4096 bytes put into an empty file
    // makes 16384 bytes, with pages 0 to 2 all zero.
    if (file.size() < at + page.size()) file.resize(at + page.size());
    std::copy(page.begin(), page.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace testsupport
