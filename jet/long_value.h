// Memo and OLE values: the 12-byte header a row keeps, and the LVAL rows it
// points to.
//
//   bytes 0-3   bits 0-29 total length L; bit 31 inline; bit 30 one LVAL row;
//               neither: a chain of LVAL rows, each "RowRef next + data"
//   bytes 4-7   RowRef of the (first) LVAL row; 0 when inline
//   bytes 8-11  unused
//   bytes 12..  the data, when inline
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "jet/result.h"

namespace jet {

// A reference to a row: page number and slot (stored as (page << 8) | row, little-endian).
struct RowRef {
    uint32_t page = 0;
    uint8_t row = 0;
    static RowRef fromU32(uint32_t v) { return {v >> 8, static_cast<uint8_t>(v & 0xFF)}; }
    uint32_t toU32() const { return (page << 8) | row; }
    bool isNull() const { return page == 0 && row == 0; }
    bool operator==(const RowRef&) const = default;
};

// Fetches the bytes of a row on an LVAL page. The span must stay valid until
// the next call. Errors (a page that is not an LVAL page, a slot out of range,
// a deleted slot) come back as Corruption.
using LvalRowFetcher = std::function<Result<std::span<const uint8_t>>(RowRef)>;

// Reads a whole long value from its field bytes (header + inline data).
// Guards against chains that loop or run longer than the declared length, and
// against a declared length larger than `maxLength`.
Result<std::vector<uint8_t>> readLongValue(std::span<const uint8_t> field,
                                           const LvalRowFetcher& fetch,
                                           uint32_t maxLength = 0x3FFFFFFF);

}  // namespace jet
