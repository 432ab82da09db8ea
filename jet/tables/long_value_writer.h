// Memo and OLE values as a write stores them: inline in the row when short,
// one row on an LVAL page when it fits, else a chain of full-page chunks.
// New LVAL pages join the column's owned and free page maps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"

namespace jet {

class LongValueWriter {
  public:
    LongValueWriter(TransactionPages& pages, PageAllocator& allocator, const Format& format)
        : pages_(pages), allocator_(allocator), format_(format) {}

    // Stores `data` and puts the field bytes the row keeps in `field`. With
    // `lastPage` (0 for none), its rows go to that page first while it has
    // room, and it is left naming the page that took the last of them; the
    // caller vouches that the page is in the column's map.
    Status write(const LongValueMaps* maps, std::span<const uint8_t> data,
                 std::vector<uint8_t>& field, uint32_t* lastPage = nullptr);
    // Marks the LVAL rows of a stored field deleted; pages left empty are
    // given back to the file.
    Status release(const LongValueMaps* maps, std::span<const uint8_t> field);

  private:
    // Adds one row to an LVAL page of the column with room, or a new one.
    Result<RowId> addRow(const LongValueMaps* maps, std::span<const uint8_t> row,
                         uint32_t* lastPage);
    Result<RowId> addRowFound(const LongValueMaps* maps, std::span<const uint8_t> row);

    TransactionPages& pages_;
    PageAllocator& allocator_;
    const Format& format_;
};

}  // namespace jet
