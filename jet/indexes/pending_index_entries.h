// Index entries of rows a transaction inserted, held back from their trees
// until the transaction needs the trees as they are (a change of another
// kind, or its commit) and then put in together. A bulk insert then costs one
// pass over each tree instead of a descent and a page rewrite per row.
//
// A unique index's key is checked as the row comes, against the tree and
// the keys waiting for it, so a refusal still names the row that breaks it.
// Memory grows with the entries held: one key and row pointer per index per
// row inserted since the last apply(), the keys side by side in one buffer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/indexes/index_page.h"
#include "jet/pages/format.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"

namespace jet {

class PendingIndexEntries {
  public:
    bool empty() const { return waiting_.empty(); }

    // Whether entries wait for the index: its tree is then as it was when
    // the first of them came.
    bool waitsFor(const RealIndex& index) const { return waiting_.contains(index.rootPage); }
    // Whether the tree held no entry when the first waiting one came, so
    // that only the waiting keys can be taken.
    bool treeWasEmpty(const RealIndex& index) const;
    // Whether an entry of exactly this key waits for the index.
    bool holdsKey(const RealIndex& index, std::span<const uint8_t> key) const;
    // Whether every entry of this key would come after the tree's last one
    // (as it was when the first entry came): the tree then holds none.
    bool beyondTree(const RealIndex& index, std::span<const uint8_t> key) const;
    // Holds the entry of `key` for `row` back for the index of table
    // `tdefPage`, which held about `treeRows` rows when the first entry came,
    // no entry if `treeEmpty`, and `treeLast` last.
    void add(uint32_t tdefPage, const RealIndex& index, std::string_view name, uint32_t treeRows,
             bool treeEmpty, const std::optional<IndexEntry>& treeLast,
             std::span<const uint8_t> key, RowId row);

    // Puts every entry held into its tree and forgets them, whatever comes of it.
    Status apply(TransactionPages& pages, const Format& format);

  private:
    struct Waiting {
        uint32_t tdefPage = 0;
        RealIndex index;
        std::string name;
        uint32_t treeRows = 0;
        bool treeEmpty = false;
        std::optional<IndexEntry> treeLast;  // none when unknown
        struct Held {
            size_t keyAt = 0;  // in keyBytes
            size_t keySize = 0;
            RowId row;
        };
        std::vector<Held> entries;
        std::vector<uint8_t> keyBytes;
        // A unique index's keys: while they come in ascending order (an
        // AutoNumber) `entries` is their sorted list; from the first one out
        // of order on, `keys` holds them all.
        bool ascending = true;
        std::set<std::vector<uint8_t>> keys;

        std::span<const uint8_t> keyOf(const Held& held) const {
            return std::span<const uint8_t>(keyBytes).subspan(held.keyAt, held.keySize);
        }
    };
    Status applyTo(TransactionPages& pages, const Format& format, Waiting& waiting);

    std::map<uint32_t, Waiting> waiting_;  // by the index's root page
};

}  // namespace jet
