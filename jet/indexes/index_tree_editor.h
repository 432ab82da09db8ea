// One entry added to or taken from an index B-tree in place, touching only
// the pages on the way from the root to its leaf and their neighbours:
//
//   insert: descend to the leaf, put the entry in order; a page that
//           overflows splits, its left part moving to a new page that the
//           parent gains an entry for (the page keeps its number, so the
//           parent's entry or tail for it stays right); a root that
//           overflows moves its content to two new children and stays the
//           root, so the table definition never changes.
//   remove: take the entry out; a page left empty is unlinked from its
//           neighbours, given back, and dropped from its parent; a root
//           left with a single child takes that child's content.
//
// Whenever the last entry under a page changes, the parent's entry for it
// follows. Pages are written with shared prefixes, as Access writes them.
// Nothing read from a page is trusted: a damaged tree is Corruption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/indexes/index_page.h"
#include "jet/pages/format.h"
#include "jet/pages/page_allocator.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"

namespace jet {

class IndexTreeEditor {
  public:
    IndexTreeEditor(TransactionPages& pages, PageAllocator& allocator, const Format& format,
                    uint32_t tdefPage, const RealIndex& index, std::string_view name)
        : pages_(pages),
          allocator_(allocator),
          format_(format),
          tdefPage_(tdefPage),
          index_(index),
          name_(name) {}

    // True when the tree holds no entry: its root is an empty leaf.
    Result<bool> isEmpty();
    // The last entry of the tree in index order; none for an empty tree, or
    // when its last leaf is empty.
    Result<std::optional<IndexEntry>> lastEntry();
    // True when a leaf entry has exactly these key bytes.
    Result<bool> containsKey(const std::vector<uint8_t>& key);
    // The rows of the leaf entries with exactly these key bytes, in index
    // order; at most `limit` of them.
    Result<std::vector<RowId>> rowsWithKey(const std::vector<uint8_t>& key,
                                           size_t limit = SIZE_MAX);
    // Corruption when the entry is there already.
    Status insert(const IndexEntry& entry);
    // Corruption when the entry is missing.
    Status remove(const IndexEntry& entry);

  private:
    // One page on the way down and which of its children the way took
    // (entries.size() stands for the tail).
    struct Step {
        uint32_t page = 0;
        IndexPage content;
        size_t child = 0;
    };
    using Path = std::vector<Step>;

    Result<IndexPage> load(uint32_t page);
    Status store(uint32_t page, const IndexPage& content);
    Result<Path> descend(const IndexEntry& target);
    Result<uint32_t> newPage();
    Status dropPage(uint32_t page);
    Status relink(uint32_t page, std::optional<uint32_t> prev, std::optional<uint32_t> next);

    bool fits(const IndexPage& content) const;
    Status settle(Path& path, size_t level, std::optional<IndexEntry> newLast, size_t inserted);
    Status splitRoot(Step& root, size_t inserted);
    Status removePage(Path& path, size_t level);
    Status collapseRoot();

    Status corrupt(uint32_t page, const std::string& what) const;

    TransactionPages& pages_;
    PageAllocator& allocator_;
    const Format& format_;
    uint32_t tdefPage_;
    const RealIndex& index_;
    std::string name_;
};

}  // namespace jet
