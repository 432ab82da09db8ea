// A usage map: the set of pages a table, an index or a long-value column owns
// (or, for page 1, the free pages of the file). It is stored as a row on a
// data page, in one of two forms:
//
//   inline (type 0)      u8 0x00, u32 start page, bitmap to the end of the row:
//                        bit i set => page start + i is in the map
//   reference (type 1)   u8 0x01, u32 page numbers to the end of the row (0 = none);
//                        entry i is a type-0x05 page whose bitmap (from byte 4)
//                        covers pages i * (page size - 4) * 8 onwards
//
// Searches walk the bitmap from a page in either direction, reading reference
// bitmap pages through the cache one at a time; the map is never expanded into
// a list, so its memory does not grow with the table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/pages/format.h"
#include "jet/pages/page_cache.h"
#include "jet/pages/row_id.h"
#include "jet/result.h"

namespace jet {

class UsageMap {
  public:
    // Reads the map row `where`. The cache must outlive the map.
    static Result<UsageMap> load(PageCache& cache, const Format& format, RowId where);
    // A map over the bytes of a map row, as stored (tests, the writer).
    static Result<UsageMap> fromRow(PageCache& cache, const Format& format,
                                    std::span<const uint8_t> row);

    // The smallest page >= `from` in the map, or nullopt.
    Result<std::optional<uint32_t>> nextFrom(uint32_t from) const;
    // The largest page <= `from` in the map, or nullopt.
    Result<std::optional<uint32_t>> previousFrom(uint32_t from) const;

    bool isInline() const { return inline_; }

  private:
    UsageMap(PageCache& cache, const Format& format) : cache_(&cache), format_(&format) {}

    uint64_t bitsPerBitmapPage() const;
    Result<std::span<const uint8_t>> bitmapOf(size_t entry, PageRef& holder) const;

    PageCache* cache_;
    const Format* format_;
    bool inline_ = true;
    uint32_t start_ = 0;                 // inline: page of bit 0
    std::vector<uint8_t> bitmap_;        // inline: the bitmap
    std::vector<uint32_t> bitmapPages_;  // reference: bitmap page of each entry
};

// Index of the first set bit at or after `from`, or of the last set bit at or
// before `from`, in an LSB-first bitmap; nullopt when there is none.
std::optional<uint64_t> findSetBitForward(std::span<const uint8_t> bitmap, uint64_t from);
std::optional<uint64_t> findSetBitBackward(std::span<const uint8_t> bitmap, uint64_t from);

// Bitmap bytes of the standard inline map: 128 (Jet 3) / 64 (Jet 4).
size_t standardMapBitmapBytes(const Format& format);

}  // namespace jet
