/*
 * Walks an index B-tree depth first from its root, checking every page on the way, and hands each
 * leaf entry to a callback in index order. walkIndexTree makes one TreeWalker per walk; its set of
 * visited pages and its last yielded entry persist through the whole recursion. Each child is
 * walked with its parent's entry as an upper bound, and the tail with the parent's own bound.
 * readIndexEntries runs the walk with a visit that collects the entries.
 */
#include "jet/indexes/index_tree.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace jet {
namespace {

class TreeWalker {
  public:
    TreeWalker(const IndexTree& tree, const PageFetcher& fetch,
               const std::function<Status(const IndexEntry&)>& visit)
        : tree_(tree), fetch_(fetch), visit_(visit) {}

    // Walks the subtree at pageNumber; its entries may not sort after
    // `bound` (the parent's entry for it), when there is one.
    Status walk(uint32_t pageNumber, int depth, const IndexEntry* bound) {
        if (depth > kMaxIndexTreeDepth)
            return fail(pageNumber, "the tree is deeper than any real index");
        // Page 0 is never taken as an index page here: a zero pointer, the root's included, is
        // Corruption.
        if (pageNumber == 0) return fail(pageNumber, "a child pointer is empty");
        // insert reports false for a page seen before, whether it is reached through a loop or
        // through two parents that share a child.
        if (!visited_.insert(pageNumber).second) {
            return fail(pageNumber, "the page is reached twice (the tree has a loop)");
        }
        IndexPage page;
        {
            auto bytes = fetch_(pageNumber);
            if (!bytes) return bytes.status().withContext(context(pageNumber));
            auto parsed = parseIndexPage(tree_.version, pageNumber, *bytes);
            // parseIndexPage already names the page, so only the index is added.
            if (!parsed)
                return parsed.status().withContext("index '" + std::string(tree_.indexName) + "'");
            page = std::move(parsed).value();
        }
        // A tree with tdefPage 0 skips this check.
        if (tree_.tdefPage != 0 && page.tdefPage != tree_.tdefPage) {
            return fail(pageNumber, "the page belongs to table definition " +
                                        std::to_string(page.tdefPage) + ", not " +
                                        std::to_string(tree_.tdefPage));
        }
        if (page.kind == IndexPageKind::Leaf) {
            for (const IndexEntry& e : page.entries) JET_TRY(yield(pageNumber, e, bound));
            return Status::ok();
        }
        if (page.entries.empty() && page.tailPage == 0) {
            return fail(pageNumber, "an intermediate page without children");
        }
        for (const IndexEntry& e : page.entries) {
            if (bound && compareIndexEntries(e, *bound) > 0) {
                return fail(pageNumber, "an entry sorts after its parent's");
            }
            JET_TRY(walk(e.childPage, depth + 1, &e));
        }
        // The tail has no entry of its own, so it is held to the parent's bound, or to none at the
        // root.
        if (page.tailPage != 0) JET_TRY(walk(page.tailPage, depth + 1, bound));
        return Status::ok();
    }

  private:
    Status yield(uint32_t pageNumber, const IndexEntry& e, const IndexEntry* bound) {
        // A compare of 0 fails as well, so the same key and row given twice counts as out of
        // order.
        if (last_ && compareIndexEntries(*last_, e) >= 0) {
            return fail(pageNumber, "entries are out of order");
        }
        if (bound && compareIndexEntries(e, *bound) > 0) {
            return fail(pageNumber, "an entry sorts after its parent's");
        }
        JET_TRY(visit_(e));
        last_ = e;
        return Status::ok();
    }

    std::string context(uint32_t pageNumber) const {
        return "index '" + std::string(tree_.indexName) + "', page " + std::to_string(pageNumber);
    }

    Status fail(uint32_t pageNumber, const std::string& what) const {
        return Status::corruption(context(pageNumber) + ": " + what);
    }

    const IndexTree& tree_;
    const PageFetcher& fetch_;
    const std::function<Status(const IndexEntry&)>& visit_;
    std::unordered_set<uint32_t> visited_;
    // Persists across leaves, so the order check also covers the step from the end of one leaf to
    // the start of the next.
    std::optional<IndexEntry> last_;
};

}  // namespace

Status walkIndexTree(const IndexTree& tree, const PageFetcher& fetch,
                     const std::function<Status(const IndexEntry&)>& visit) {
    TreeWalker walker(tree, fetch, visit);
    return walker.walk(tree.rootPage, 0, nullptr);
}

Result<std::vector<IndexEntry>> readIndexEntries(const IndexTree& tree, const PageFetcher& fetch) {
    std::vector<IndexEntry> entries;
    JET_TRY(walkIndexTree(tree, fetch, [&](const IndexEntry& e) {
        entries.push_back(e);
        return Status::ok();
    }));
    return entries;
}

}  // namespace jet
