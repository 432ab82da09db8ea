/*
 * Reads and builds memo and OLE field headers, and walks the LVAL rows they point to.
 * walkLongValue is shared by readLongValue, which joins the data, and by longValueRows, which
 * collects the row references, so both apply the same length, loop and chain checks. The builders
 * pack the length, with at most one storage bit, into the first header word and the row reference
 * into the second. storageFor picks one of the three storage kinds from the length alone.
 */
#include "jet/tables/long_value.h"

#include <string>

#include "jet/util/byte_order.h"

namespace jet {

namespace {

// These are storage bits of the first header word. kMaxLongValueLength masks out exactly the bits
// below them.
constexpr uint32_t kInlineBit = 0x80000000u;
constexpr uint32_t kSingleRowBit = 0x40000000u;

std::string describe(RowId ref) {
    return "page " + std::to_string(ref.page) + " row " + std::to_string(ref.slot);
}

Status corrupt(const std::string& what) {
    return Status::corruption("damaged memo or OLE value: " + what);
}

// Calls `visit(ref, data)` for each LVAL row of the value in order, checking
// that the rows hold exactly the declared length.
template <typename Visit>
Status walkLongValue(const LongValueHeader& header, const LongValueRowFetcher& fetch,
                     uint32_t maxLength, Visit&& visit) {
    // The length is checked before any row is fetched, so a damaged length cannot start a long
    // walk.
    if (header.length > maxLength) {
        return corrupt("it declares " + std::to_string(header.length) + " bytes, more than the " +
                       std::to_string(maxLength) + " allowed");
    }
    if (header.storage == LongValueStorage::Inline) return Status::ok();
    // With no first row, only an empty chain is valid. An empty SingleRow value still needs its
    // row.
    if (header.first.isNull()) {
        if (header.storage == LongValueStorage::Chain && header.length == 0) return Status::ok();
        return corrupt("its header points to no LVAL row");
    }
    if (header.storage == LongValueStorage::SingleRow) {
        JET_ASSIGN(const auto row, fetch(header.first));
        // A row longer than the value is accepted, and only its first `length` bytes are visited.
        // A shorter row is corruption.
        if (row.size() < header.length) {
            return corrupt("its LVAL row at " + describe(header.first) + " holds " +
                           std::to_string(row.size()) + " bytes, the value " +
                           std::to_string(header.length));
        }
        visit(header.first, row.first(header.length));
        return Status::ok();
    }
    // A loop is found in constant memory (Brent's method): the row met at
    // each power of two of steps is kept, and the walk loops once it meets
    // that row again, within twice the loop's length past its start. Each
    // row adds data, so the declared length bounds the walk in any case.
    uint32_t kept = 0;
    bool keeping = false;
    uint64_t steps = 0;
    uint64_t nextKeep = 1;
    std::size_t total = 0;
    RowId ref = header.first;
    while (!ref.isNull()) {
        // The test comes before the row is kept, so a row is never compared with itself. Trace
        // A→B→A: step 1 keeps A, and step 2 keeps B. Step 3 meets A, which differs from B, and
        // step 4 meets B again and reports the loop.
        if (keeping && ref.toU32() == kept) {
            return corrupt("its chain of LVAL rows loops back to " + describe(ref));
        }
        if (++steps == nextKeep) {
            kept = ref.toU32();
            keeping = true;
            nextKeep *= 2;
        }
        JET_ASSIGN(const auto row, fetch(ref));
        // Each chunk needs at least its 4-byte link to the next row.
        if (row.size() < kChainLinkSize) {
            return corrupt("the chain's LVAL row at " + describe(ref) + " is only " +
                           std::to_string(row.size()) + " bytes long");
        }
        const RowId next = RowId::fromU32(loadU32(row, 0));
        const auto data = row.subspan(kChainLinkSize);
        // total never passes header.length, so this subtraction cannot wrap.
        if (data.size() > header.length - total) {
            return corrupt("its chain holds more than the " + std::to_string(header.length) +
                           " bytes it declares");
        }
        // An empty chunk that links onward would use up no length, so only the last chunk may be
        // empty. An example is a zero-length chain whose single row holds nothing.
        if (data.empty() && !next.isNull()) {
            return corrupt("the chain's LVAL row at " + describe(ref) + " holds no data");
        }
        visit(ref, data);
        total += data.size();
        // A chain whose data is complete must end here, even if its further rows would be empty.
        if (total == header.length && !next.isNull()) {
            return corrupt("its chain goes on past the " + std::to_string(header.length) +
                           " bytes it declares");
        }
        ref = next;
    }
    // The chain ended early. For example, 100 bytes declared but two chunks of 40 gives 80.
    if (total != header.length) {
        return corrupt("its chain ends after " + std::to_string(total) + " of its " +
                       std::to_string(header.length) + " bytes");
    }
    return Status::ok();
}

// Bytes 8 to 11 stay zero from the value-initialised array.
std::array<uint8_t, kLongValueHeaderSize> makeHeader(uint32_t word, RowId ref) {
    std::array<uint8_t, kLongValueHeaderSize> header{};
    storeU32(header, 0, word);
    storeU32(header, 4, ref.toU32());
    return header;
}

Status checkLength(std::size_t length) {
    if (length > kMaxLongValueLength) {
        return Status::invalidArgument("a memo or OLE value of " + std::to_string(length) +
                                       " bytes is larger than the " +
                                       std::to_string(kMaxLongValueLength) + " a file can hold");
    }
    return Status::ok();
}

}  // namespace

Result<LongValueHeader> parseLongValueHeader(std::span<const uint8_t> field) {
    // The loads at offsets 0 and 4 need 8 bytes, and the header's full 12 are required.
    if (field.size() < kLongValueHeaderSize) {
        return corrupt("its field is " + std::to_string(field.size()) +
                       " bytes, shorter than the 12-byte header");
    }
    const uint32_t word = loadU32(field, 0);
    if ((word & kInlineBit) != 0 && (word & kSingleRowBit) != 0) {
        return corrupt("its header says both inline and on an LVAL row");
    }
    LongValueHeader header;
    // The mask drops the storage bits, leaving only the length.
    header.length = word & kMaxLongValueLength;
    header.first = RowId::fromU32(loadU32(field, 4));
    if ((word & kInlineBit) != 0) {
        header.storage = LongValueStorage::Inline;
        // An inline field must hold exactly its length after the header: a length of 5 needs a
        // 17-byte field.
        if (field.size() - kLongValueHeaderSize != header.length) {
            return corrupt("it declares " + std::to_string(header.length) +
                           " bytes inline but holds " +
                           std::to_string(field.size() - kLongValueHeaderSize));
        }
    } else {
        // With neither bit set, the value is a chain.
        header.storage =
            (word & kSingleRowBit) != 0 ? LongValueStorage::SingleRow : LongValueStorage::Chain;
    }
    return header;
}

Result<std::vector<uint8_t>> readLongValue(std::span<const uint8_t> field,
                                           const LongValueRowFetcher& fetch, uint32_t maxLength) {
    JET_ASSIGN(const LongValueHeader header, parseLongValueHeader(field));
    std::vector<uint8_t> value;
    if (header.storage == LongValueStorage::Inline) {
        // Inline values skip walkLongValue, so its maxLength check is repeated here.
        if (header.length > maxLength) {
            return corrupt("it declares " + std::to_string(header.length) +
                           " bytes, more than the " + std::to_string(maxLength) + " allowed");
        }
        const auto data = field.subspan(kLongValueHeaderSize);
        value.assign(data.begin(), data.end());
        return value;
    }
    // Grown as the rows arrive, never from the declared length alone.
    JET_TRY(walkLongValue(header, fetch, maxLength, [&](RowId, std::span<const uint8_t> data) {
        value.insert(value.end(), data.begin(), data.end());
    }));
    return value;
}

Result<std::vector<RowId>> longValueRows(std::span<const uint8_t> field,
                                         const LongValueRowFetcher& fetch, uint32_t maxLength) {
    JET_ASSIGN(const LongValueHeader header, parseLongValueHeader(field));
    std::vector<RowId> rows;
    JET_TRY(walkLongValue(header, fetch, maxLength,
                          [&](RowId ref, std::span<const uint8_t>) { rows.push_back(ref); }));
    return rows;
}

Result<LongValueStorage> storageFor(JetVersion version, std::size_t length) {
    if (length > kMaxLongValueLength) {
        return Status::invalidArgument("a long value of " + std::to_string(length) +
                                       " bytes is larger than a field can hold");
    }
    // For Jet4, 64 bytes stays inline. From 65 up to 4078 bytes a single row is used, since 4078 +
    // 2 = 4080. At 4079 bytes the value becomes a chain. For Jet3 the single-row limit is 2034.
    if (length <= kMaxInlineLongValue) return LongValueStorage::Inline;
    // One row needs its slot too; keep a little of the page for the row table.
    if (length + 2 <= singleRowCapacity(version)) return LongValueStorage::SingleRow;
    return LongValueStorage::Chain;
}

Result<std::vector<uint8_t>> makeInlineLongValue(std::span<const uint8_t> data) {
    JET_TRY(checkLength(data.size()));
    const auto header = makeHeader(static_cast<uint32_t>(data.size()) | kInlineBit, RowId{});
    std::vector<uint8_t> field(header.begin(), header.end());
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

Result<std::array<uint8_t, kLongValueHeaderSize>> makeSingleRowHeader(std::size_t length,
                                                                      RowId row) {
    JET_TRY(checkLength(length));
    // After checkLength the length fits in 30 bits, so the storage bit cannot collide with it.
    return makeHeader(static_cast<uint32_t>(length) | kSingleRowBit, row);
}

Result<std::array<uint8_t, kLongValueHeaderSize>> makeChainHeader(std::size_t length,
                                                                  RowId firstChunk) {
    JET_TRY(checkLength(length));
    // A chain header sets neither storage bit.
    return makeHeader(static_cast<uint32_t>(length), firstChunk);
}

std::vector<uint8_t> makeChainChunk(RowId next, std::span<const uint8_t> data) {
    // The vector starts zero-filled, with the link's room, and the link is then written over it.
    std::vector<uint8_t> chunk(kChainLinkSize);
    storeU32(chunk, 0, next.toU32());
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

}  // namespace jet
