// Pages and page maps as a write changes them: the global map on page 1 (a
// set bit means the page is free), and the maps of tables, indexes and
// long-value columns (a set bit means the page belongs to them). Inline maps
// whose window cannot reach a page are moved or turned into reference maps,
// and the global map grows with the file, so every page stays covered.
#pragma once

#include <cstdint>
#include <optional>

#include "jet/format.h"
#include "jet/long_value.h"
#include "jet/result.h"
#include "jet/transaction_pages.h"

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
    Status setInMap(RowRef map, uint32_t page, bool member);
    // The largest page of the map, or nullopt when it is empty.
    Result<std::optional<uint32_t>> lastInMap(RowRef map);

  private:
    Status setGlobalBit(uint32_t page, bool free);
    Result<std::optional<uint32_t>> findFreePage();

    TransactionPages& pages_;
    const Format& format_;
};

}  // namespace jet
