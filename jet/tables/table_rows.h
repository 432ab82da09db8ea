// The rows of one table in storage order: the pages of its owned-pages map in
// page order and, on each, the row slots in slot order. Only data pages owned
// by the table count. Deleted rows are skipped, and so are overflow targets:
// each is listed once, at the slot of the overflow header that points to it.
//
// Every step reads a bounded number of pages (the map never becomes a list),
// so first, last, next and previous cost the same whatever the table's size.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/cursor.h"
#include "jet/pages/data_page.h"
#include "jet/pages/usage_map.h"
#include "jet/tables/database_context.h"
#include "jet/tables/row_decoder.h"
#include "jet/tables/table_definition.h"

namespace jet {

// A row's bytes and the page that holds them (keeping the span alive).
struct RowImage {
    PageRef page;
    std::span<const uint8_t> bytes;
};

class TableRows {
  public:
    // Loads the table's owned-pages map. The context must outlive the object.
    static Result<TableRows> open(DatabaseContext& context, const TableDefinition& table);

    Result<std::optional<RowId>> first();
    Result<std::optional<RowId>> last();
    Result<std::optional<RowId>> next(RowId after);
    Result<std::optional<RowId>> previous(RowId before);

    // The row listed at `id`, following an overflow header to its real row.
    Result<RowImage> read(RowId id);

  private:
    TableRows(DatabaseContext& context, uint32_t tdefPage, UsageMap map)
        : context_(&context), tdefPage_(tdefPage), map_(std::move(map)) {}

    // The table's data page `number`, or null for a page the map lists that
    // is not (or no longer) one of the table's data pages. The page stays
    // valid until the next call.
    Result<const DataPage*> tablePage(uint32_t number);
    Result<std::optional<RowId>> firstOnOrAfter(uint32_t page, uint32_t slot);
    Result<std::optional<RowId>> lastOnOrBefore(uint32_t page, int64_t slot);
    // The last page the map lists, searched for once (the search runs back
    // from the end of the map's last bitmap page). The map's pages stay as
    // loaded for this object's life: a change reloads the whole TableRows.
    Result<std::optional<uint32_t>> lastListedPage();

    DatabaseContext* context_;
    uint32_t tdefPage_;
    UsageMap map_;
    std::optional<std::optional<uint32_t>> lastListed_;  // once looked for
    // The data page used last: the rows of one page are read one after the
    // other, so most reads find their page here, while the cache's epoch is
    // lastEpoch_ (no page has been forgotten since).
    std::optional<DataPage> lastPage_;
    uint64_t lastEpoch_ = 0;
};

// Hands every row's fields to `visit`, in storage order: how the readers of
// the system tables go through them. Stops at the first failure, a read's
// (with `where` put in front) or the visitor's (as it stands).
Status forEachRow(DatabaseContext& context, const TableDefinition& table, const RowDecoder& decoder,
                  const std::string& where,
                  const std::function<Status(const std::vector<RawField>&)>& visit);

}  // namespace jet
