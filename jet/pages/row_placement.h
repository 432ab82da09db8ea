// Adding a row to a data page of one owner (a table's definition page, or
// the long-value owner) as a write does: where the page lies when it is
// packed as DataPageEditor::build() leaves it, which bulk inserts keep it,
// else by taking the page apart and building it again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "jet/pages/format.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"

namespace jet {

// The slot the row took on `page`, or none when the page is not a data page
// of `owner` within the file, or has no room for the row. A page packed
// otherwise is taken apart and built again with `mayRepack`, and passed
// over without it.
Result<std::optional<uint8_t>> addRowToPage(TransactionPages& pages, const Format& format,
                                            uint32_t page, uint32_t owner,
                                            std::span<const uint8_t> row, uint16_t flags,
                                            bool mayRepack);

// As addRowToPage without repacking, for the page the caller's own last row
// went to in this transaction, which nothing else has changed since: it is
// then packed with its free space cleared, and takes the row without a look
// through its row table.
Result<std::optional<uint8_t>> addRowAfterOwnRow(TransactionPages& pages, const Format& format,
                                                 uint32_t page, uint32_t owner,
                                                 std::span<const uint8_t> row, uint16_t flags);

// Makes `page` (newly allocated, so all zero) a data page of `owner` holding
// only the row, in slot 0. False, with the page left empty, when the row is
// too big for a page.
Result<bool> startPageWithRow(TransactionPages& pages, const Format& format, uint32_t page,
                              uint32_t owner, std::span<const uint8_t> row, uint16_t flags);

}  // namespace jet
