// Where a row lives: a data page and the slot of its row in that page's
// offset table. Stored in the file as one little-endian word, (page << 8) |
// slot, wherever a row points at another (long values, usage maps, overflow
// rows).
#pragma once

#include <cstdint>

namespace jet {

struct RowId {
    uint32_t page = 0;
    uint8_t slot = 0;
    static RowId fromU32(uint32_t v) { return {v >> 8, static_cast<uint8_t>(v & 0xFF)}; }
    uint32_t toU32() const { return (page << 8) | slot; }
    bool isNull() const { return page == 0 && slot == 0; }
    bool operator==(const RowId&) const = default;
};

}  // namespace jet
