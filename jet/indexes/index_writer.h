// Keeps one real index's B-tree right as a row comes, goes or changes its
// key: the old entry is taken out and the new one put in place by an
// IndexTreeEditor, which touches only the pages on the way to the entry's
// leaf, so a change costs the same in a table of ten rows or a million.
//
// rebuild() lays a whole tree out again from its entries instead: leaves
// filled in order, one intermediate entry per child but the last (the
// tail), levels added until one page remains, which stays on the root page.
// Pages of the old tree are reused, surplus ones given back, new ones taken
// from the allocator and added to the index's page map; only pages whose
// bytes change are written. It suits filling an index at once, never a
// single row's change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "jet/cursor.h"
#include "jet/indexes/index_page.h"
#include "jet/indexes/pending_index_entries.h"
#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"

namespace jet {

struct IndexChange {
    std::optional<std::vector<uint8_t>> oldKey;  // the entry to remove
    std::optional<std::vector<uint8_t>> newKey;  // the entry to add
    bool newKeyAllNull = false;                  // all-NULL keys never collide
    RowId row;
};

class IndexWriter {
  public:
    // With `pending`, entries of inserted rows wait there (see
    // PendingIndexEntries); `tableRows` is the table's row count.
    IndexWriter(TransactionPages& pages, PageAllocator& allocator, const Format& format,
                uint32_t tdefPage, PendingIndexEntries* pending = nullptr, uint32_t tableRows = 0)
        : pages_(pages),
          allocator_(allocator),
          format_(format),
          tdefPage_(tdefPage),
          pending_(pending),
          tableRows_(tableRows) {}

    // Applies the change. Constraint when the new key is already in a unique
    // index (`uniqueName` names it); Corruption when the entry to remove is
    // missing or the tree is damaged. An entry only added waits in the
    // pending entries when there are any; any other change puts those in
    // first.
    Status apply(const RealIndex& index, std::string_view name, bool unique, IndexChange change);
    // apply() of a change that only adds the entry of `key` for `row`.
    Status add(const RealIndex& index, std::string_view name, bool unique,
               std::span<const uint8_t> key, bool keyAllNull, RowId row);

    // Replaces the tree's entries with `entries` (in any order).
    Status rebuild(const RealIndex& index, std::string_view name,
                   const std::vector<IndexEntry>& entries);
    // As rebuild, from entries whose keys outlive the call.
    Status rebuild(const RealIndex& index, std::string_view name,
                   std::vector<IndexEntryView> entries);

  private:
    // `entries` in order.
    Status layOut(const RealIndex& index, const std::vector<uint32_t>& oldPages,
                  std::span<const IndexEntryView> entries);

    TransactionPages& pages_;
    PageAllocator& allocator_;
    const Format& format_;
    uint32_t tdefPage_;
    PendingIndexEntries* pending_;
    uint32_t tableRows_;
};

}  // namespace jet
