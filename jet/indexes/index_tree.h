// Layer indexes/: index keys and B-trees, read and written. Uses tables/
// and the layers below it.
//
// Walking an index B-tree from its root, yielding the leaf entries in order.
//
//   root (intermediate) ── entry → child ... ── tail → last child
//        leaves: the entries, each pointing at a row
//
// Every page read is checked: a page of the wrong type or table, a page
// reached twice (a loop), a tree deeper than any real one, entries out of
// order or outside their parent's range all stop the walk with Corruption
// naming the index and the page.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "jet/indexes/index_page.h"
#include "jet/result.h"

namespace jet {

// Hands out page n; the bytes need to stay valid only until the next call.
using PageFetcher = std::function<Result<std::span<const uint8_t>>(uint32_t pageNumber)>;

struct IndexTree {
    JetVersion version = JetVersion::Jet4;
    uint32_t rootPage = 0;
    uint32_t tdefPage = 0;       // every page of the tree names its table
    std::string_view indexName;  // for messages
};

// Deeper than any tree of a file Access can address (fan-out of 2 at least).
inline constexpr int kMaxIndexTreeDepth = 32;

// Calls visit for every leaf entry, in index order; a visit that returns an
// error stops the walk and the error comes back.
Status walkIndexTree(const IndexTree& tree, const PageFetcher& fetch,
                     const std::function<Status(const IndexEntry&)>& visit);

// All leaf entries, in index order.
Result<std::vector<IndexEntry>> readIndexEntries(const IndexTree& tree, const PageFetcher& fetch);

}  // namespace jet
