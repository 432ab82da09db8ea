// Memo and OLE values: the 12-byte header a row keeps, and the LVAL rows it
// points to.
//
//   bytes 0-3   bits 0-29 total length L; bit 31 inline; bit 30 one LVAL row;
//               neither: a chain of LVAL rows, each "RowId next + data"
//   bytes 4-7   RowId of the (first) LVAL row; 0 when inline
//   bytes 8-11  unused
//   bytes 12..  the data, when inline
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "jet/pages/row_id.h"
#include "jet/result.h"
#include "jet/schema.h"

namespace jet {

constexpr std::size_t kLongValueHeaderSize = 12;
// The length field has 30 bits.
constexpr uint32_t kMaxLongValueLength = 0x3FFFFFFF;
// Access keeps values up to this size inside the row when the row has room.
constexpr uint32_t kMaxInlineLongValue = 64;
// A chain chunk is a RowId to the next chunk, then data.
constexpr std::size_t kChainLinkSize = 4;
// The data a full chain chunk holds: a whole page's row less the link.
constexpr std::size_t chainChunkCapacity(JetVersion version) {
    return version == JetVersion::Jet3 ? 2032 : 4072;
}
// The largest value that fits in one LVAL row on an empty page.
constexpr std::size_t singleRowCapacity(JetVersion version) {
    return version == JetVersion::Jet3 ? 2036 : 4080;
}

enum class LongValueStorage { Inline, SingleRow, Chain };

struct LongValueHeader {
    LongValueStorage storage = LongValueStorage::Inline;
    uint32_t length = 0;
    RowId first;  // the LVAL row (single) or the first chunk (chain)
};

// Reads the header of a field; Corruption when it is short, has both storage
// bits set, or (inline) its length disagrees with the field's.
Result<LongValueHeader> parseLongValueHeader(std::span<const uint8_t> field);

// Fetches the bytes of a row on an LVAL page. The span must stay valid until
// the next call. Errors (a page that is not an LVAL page, a slot out of range,
// a deleted slot) come back as Corruption.
using LongValueRowFetcher = std::function<Result<std::span<const uint8_t>>(RowId)>;

// Reads a whole long value from its field bytes (header + inline data).
// Guards against chains that loop or run longer than the declared length, and
// against a declared length larger than `maxLength`.
Result<std::vector<uint8_t>> readLongValue(std::span<const uint8_t> field,
                                           const LongValueRowFetcher& fetch,
                                           uint32_t maxLength = kMaxLongValueLength);

// The LVAL rows a value occupies (none when inline), in chain order: what a
// writer frees when the value is replaced or its row deleted. The same checks
// as readLongValue.
Result<std::vector<RowId>> longValueRows(std::span<const uint8_t> field,
                                         const LongValueRowFetcher& fetch,
                                         uint32_t maxLength = kMaxLongValueLength);

// How a writer stores a value of `length` bytes: inline in the row up to
// kMaxInlineLongValue, else in one LVAL row when it fits one, else a chain.
// InvalidArgument past the largest a field can hold.
Result<LongValueStorage> storageFor(JetVersion version, std::size_t length);

// Field bytes for writing. InvalidArgument when the length needs more than 30 bits.
Result<std::vector<uint8_t>> makeInlineLongValue(std::span<const uint8_t> data);
Result<std::array<uint8_t, kLongValueHeaderSize>> makeSingleRowHeader(std::size_t length,
                                                                      RowId row);
Result<std::array<uint8_t, kLongValueHeaderSize>> makeChainHeader(std::size_t length,
                                                                  RowId firstChunk);
// One chain chunk's row: the next chunk's RowId (null in the last) and data.
std::vector<uint8_t> makeChainChunk(RowId next, std::span<const uint8_t> data);

}  // namespace jet
