// The engine's reader of LVAL rows: finds the rows of memo and OLE values on
// LVAL pages through the page cache, checking each page and slot.
#pragma once

#include <optional>
#include <span>

#include "jet/pages/data_page.h"
#include "jet/pages/format.h"
#include "jet/pages/page_cache.h"
#include "jet/tables/long_value.h"

namespace jet {

// Keeps the page of the row it returned last, so its span stays valid until
// the next call; consecutive values on one page (most of them) then cost no
// cache lookup. The cache must outlive the reader.
class LongValueReader {
  public:
    LongValueReader(PageCache& cache, const Format& format) : cache_(&cache), format_(&format) {}

    Result<std::span<const uint8_t>> row(RowId ref);

  private:
    Result<const DataPage*> lvalPage(uint32_t number);

    PageCache* cache_;
    const Format* format_;
    std::optional<DataPage> page_;  // the last page, while the cache's epoch is epoch_
    uint64_t epoch_ = 0;
};

// An LongValueRowFetcher over an LongValueReader of its own.
LongValueRowFetcher makeLongValueRowFetcher(PageCache& cache, const Format& format);

}  // namespace jet
