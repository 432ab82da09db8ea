// A whole index B-tree built at once from its entries, as a new database
// needs it: leaves filled in entry order and linked left to right, then as
// many levels of intermediate pages as it takes to reach a single root.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "jet/indexes/index_page.h"
#include "jet/result.h"

namespace jet {

struct BuiltIndexTree {
    uint32_t rootPage = 0;
    std::vector<uint32_t> pages;  // every page of the tree, for its usage map
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> images;  // page number, bytes
};

// Hands out the next free page number of the file being built.
using PageAllocator = std::function<uint32_t()>;

// `entries` need not be sorted. With no entries the root is an empty leaf.
Result<BuiltIndexTree> buildIndexTree(JetVersion version, uint32_t tdefPage,
                                      std::vector<IndexEntry> entries,
                                      const PageAllocator& allocate);

}  // namespace jet
