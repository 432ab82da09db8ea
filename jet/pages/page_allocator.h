// Pages and page maps as a write changes them: the global map on page 1 (a
// set bit means the page is free), and the maps of tables, indexes and
// long-value columns (a set bit means the page belongs to them). Inline maps
// whose window cannot reach a page are moved or turned into reference maps,
// and the global map grows with the file, so every page stays covered: inline
// while page 1 has room for its bitmap, then as a reference map whose bitmap
// pages mark every page past the end of the file free, as the inline form
// does.
//
// Searches start from the end of the file, not of the map, and skip empty
// bitmap words, so a page costs the same however large the file has grown.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/pages/format.h"
#include "jet/pages/row_id.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"

namespace jet {

class PageAllocator {
  public:
    PageAllocator(TransactionPages& pages, const Format& format) : pages_(pages), format_(format) {}

    // A page for the caller to fill: a free page of the file, else a new one
    // at its end. Its global bit is cleared; its bytes are zero.
    Result<uint32_t> allocate();
    // Gives a page back to the file: zeroed and marked free.
    Status release(uint32_t page);

    // Adds `page` to, or removes it from, the map stored in row `map`.
    Status setInMap(RowId map, uint32_t page, bool member);
    // The largest page of the map, or nullopt when it is empty.
    Result<std::optional<uint32_t>> lastInMap(RowId map);

  private:
    Result<bool> putBitInPlace(RowId map, uint32_t page, bool on);
    Status setGlobalBit(uint32_t page, bool free);
    Status setReferenceGlobalBit(std::vector<uint8_t>& row, uint32_t page, bool free,
                                 bool& rowChanged);
    Result<std::vector<uint8_t>> globalMapAsReferences(std::span<const uint8_t> inlineRow);
    Result<std::optional<uint32_t>> findFreePage();

    uint64_t bitsPerBitmapPage() const;
    // The bitmap of page `number` of the reference map in row `map`, checked to be one.
    Result<std::span<const uint8_t>> bitmapPage(uint32_t number, RowId map);
    Result<PageBytes*> modifyBitmapPage(uint32_t number, RowId map);
    // A new bitmap page at the end of the file; its bits say whether each page
    // of entry `entry` is set, which is `pastEnd` for pages past the file's end.
    Result<uint32_t> appendBitmapPage(uint64_t entry, bool pastEnd);

    TransactionPages& pages_;
    const Format& format_;
};

}  // namespace jet
