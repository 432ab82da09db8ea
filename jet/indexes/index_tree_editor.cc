/*
 * Changes an index B-tree in place, one leaf entry at a time, keeping each page within its space
 * and each parent entry equal to the last leaf entry under its child. descend reads pages from the
 * root down into a Path, one Step per level holding the page number, its parsed content and the
 * child taken. insert and remove edit the leaf in that Path, and settle writes it back, splitting
 * full pages through cutPoint and splitRoot and carrying a changed last entry up to the parents. A
 * leaf that empties leaves the tree through removePage, after which collapseRoot lifts a root's
 * only child into the root page. Pages come and go through the allocator and the index's usage
 * map.
 */
#include "jet/indexes/index_tree_editor.h"

#include <algorithm>
#include <limits>

#include "jet/indexes/index_tree.h"

namespace jet {
namespace {

// Passed as `inserted` where no entry came in at that level: removals, and updates of a parent's
// entry.
constexpr size_t kNothingInserted = std::numeric_limits<size_t>::max();

bool entryLess(const IndexEntry& a, const IndexEntry& b) {
    return compareIndexEntries(a, b) < 0;
}

// The leaf part of an entry, as a parent repeats it for a child.
IndexEntry leafPart(const IndexEntry& e) {
    // childPage is cleared, so the copy names no child until one is set.
    return IndexEntry{e.key, e.row, 0};
}

// Where a page that overflows is cut: the number of its entries (leaves) or
// children (intermediate pages, the tail counted) that go to the left part.
// A page at the right end of its level that grew at its end keeps all but
// the newcomer on the left, and likewise at the left end, so that keys
// arriving in order leave full pages behind; otherwise the bytes are halved.
size_t cutPoint(const IndexPage& page, size_t inserted) {
    const bool leaf = page.kind == IndexPageKind::Leaf;
    // Example: an intermediate page with 4 entries and a tail has 5 children.
    const size_t count = page.entries.size() + (leaf ? 0 : 1);
    // Intermediate parts keep an entry and a tail each.
    const size_t lowest = leaf ? 1 : 2;
    // highest is at least lowest only from 2 leaf entries or 3 intermediate entries, which settle
    // checks before calling; 3 entries give count 4 and lowest = highest = 2.
    const size_t highest = leaf ? count - 1 : count - 2;
    size_t cut = 0;
    // The newcomer is the page's last entry and no page follows at this level: a leaf of 5 keeps 4
    // on the left and the newcomer alone on the right.
    if (inserted != kNothingInserted && inserted + 1 == page.entries.size() && page.nextPage == 0) {
        cut = leaf ? count - 1 : count - 2;
    } else if (inserted == 0 && page.prevPage == 0) {
        // A newcomer at the very front of the level: the left part takes 1 entry (leaf) or 2
        // children.
        cut = lowest;
    } else {
        // Halving by sizes without prefix: entries of 10, 10, 10 and 10 bytes (total 40) stop at
        // running 20, so cut is 2.
        size_t total = 0;
        for (const IndexEntry& e : page.entries) total += indexEntrySize(page.kind, e);
        size_t running = 0;
        while (cut < page.entries.size() && running * 2 < total) {
            running += indexEntrySize(page.kind, page.entries[cut]);
            ++cut;
        }
    }
    return std::clamp(cut, lowest, highest);
}

}  // namespace

Status IndexTreeEditor::corrupt(uint32_t page, const std::string& what) const {
    return Status::corruption("index \"" + name_ + "\", page " + std::to_string(page) + ": " +
                              what);
}

Result<IndexPage> IndexTreeEditor::load(uint32_t page) {
    // A pointer read from a page is checked against the file's size before it is read.
    if (page == 0 || page >= pages_.pageCount()) {
        return corrupt(page, "a page pointer leads outside the file");
    }
    JET_ASSIGN(auto bytes, pages_.read(page));
    JET_ASSIGN(IndexPage content, parseIndexPage(format_.version, page, bytes));
    // Unlike the walker, this check has no exemption for a tdefPage_ of 0.
    if (content.tdefPage != tdefPage_) {
        return corrupt(page, "the page belongs to table definition " +
                                 std::to_string(content.tdefPage) + ", not " +
                                 std::to_string(tdefPage_));
    }
    return content;
}

Status IndexTreeEditor::store(uint32_t page, const IndexPage& content) {
    JET_ASSIGN(auto bytes, buildIndexPage(format_.version, content, IndexPrefix::Shared));
    return pages_.write(page, bytes);
}

bool IndexTreeEditor::fits(const IndexPage& content) const {
    // Measured with the shared prefix that store() writes, so the answer matches the bytes a store
    // would produce.
    return indexPageEntryBytes(format_.version, content.kind, content.entries,
                               IndexPrefix::Shared) <= indexEntrySpace(format_.version);
}

Result<uint32_t> IndexTreeEditor::newPage() {
    // The page is taken from the allocator first and only then marked in the index's usage map.
    JET_ASSIGN(uint32_t page, allocator_.allocate());
    JET_TRY(allocator_.setInMap(index_.usageMap, page, true));
    return page;
}

Status IndexTreeEditor::dropPage(uint32_t page) {
    // The usage-map bit is cleared before the allocator gets the page back.
    JET_TRY(allocator_.setInMap(index_.usageMap, page, false));
    return allocator_.release(page);
}

Status IndexTreeEditor::relink(uint32_t page, std::optional<uint32_t> prev,
                               std::optional<uint32_t> next) {
    // A nullopt leaves that link as it is; the neighbour is read and written whole.
    JET_ASSIGN(IndexPage content, load(page));
    if (prev) content.prevPage = *prev;
    if (next) content.nextPage = *next;
    return store(page, content);
}

Result<IndexTreeEditor::Path> IndexTreeEditor::descend(const IndexEntry& target) {
    // One Step per level, root first and leaf last; each Step holds a parsed copy of its page,
    // which later edits change and write back.
    Path path;
    uint32_t page = index_.rootPage;
    while (true) {
        // path.size() is the depth of the page about to be read.
        if (path.size() > static_cast<size_t>(kMaxIndexTreeDepth)) {
            return corrupt(page, "the tree is deeper than any real index");
        }
        // A page already on the path means a loop; the linear scan is bounded by the depth limit.
        for (const Step& step : path) {
            if (step.page == page) return corrupt(page, "the page is reached twice (a loop)");
        }
        JET_ASSIGN(IndexPage content, load(page));
        if (content.kind == IndexPageKind::Leaf) {
            path.push_back({page, std::move(content), 0});
            return path;
        }
        // The first child whose last entry is not before the target; past
        // them all, the tail (or, where a page has none, its last entry).
        auto found =
            std::lower_bound(content.entries.begin(), content.entries.end(), target, entryLess);
        // Example: entries ending in A and C plus a tail; a target B goes to child 1 (C's), and a
        // target after C goes to the tail.
        size_t child = static_cast<size_t>(found - content.entries.begin());
        uint32_t next = 0;
        if (child < content.entries.size()) {
            next = content.entries[child].childPage;
        } else if (content.tailPage != 0) {
            next = content.tailPage;
        } else if (!content.entries.empty()) {
            child = content.entries.size() - 1;
            next = content.entries[child].childPage;
        } else {
            return corrupt(page, "an intermediate page without children");
        }
        // child is the slot settle and removePage use to find this page's entry in the parent; it
        // equals the entry count when the page is the tail.
        path.push_back({page, std::move(content), child});
        page = next;
    }
}

Result<bool> IndexTreeEditor::isEmpty() {
    JET_ASSIGN(IndexPage root, load(index_.rootPage));
    // An intermediate root counts as not empty without a look at its children.
    return root.kind == IndexPageKind::Leaf && root.entries.empty();
}

Result<std::optional<IndexEntry>> IndexTreeEditor::lastEntry() {
    uint32_t page = index_.rootPage;
    // Follows the last child at each level, giving the largest entry, or nullopt when the leaf
    // reached is empty.
    for (int depth = 0;; ++depth) {
        if (depth > kMaxIndexTreeDepth) {
            return corrupt(page, "the tree is deeper than any real index");
        }
        JET_ASSIGN(IndexPage content, load(page));
        if (content.kind == IndexPageKind::Leaf) {
            if (content.entries.empty()) return std::optional<IndexEntry>();
            return std::optional<IndexEntry>(std::move(content.entries.back()));
        }
        // The last child: the tail, or where a page has none, its last entry's.
        if (content.tailPage != 0) {
            page = content.tailPage;
        } else if (!content.entries.empty()) {
            page = content.entries.back().childPage;
        } else {
            return corrupt(page, "an intermediate page without children");
        }
    }
}

Result<bool> IndexTreeEditor::containsKey(const std::vector<uint8_t>& key) {
    // A limit of 1 stops at the first row found.
    JET_ASSIGN(auto rows, rowsWithKey(key, 1));
    return !rows.empty();
}

Result<std::vector<RowId>> IndexTreeEditor::rowsWithKey(const std::vector<uint8_t>& key,
                                                        size_t limit) {
    std::vector<RowId> rows;
    // Rows from page 0, slot 0 to page 0xFFFFFF, slot 0xFF bracket the entries of this key, since
    // entries compare by key bytes and then row bytes.
    const IndexEntry low{key, RowId{0, 0}, 0};
    const IndexEntry high{key, RowId{0xFFFFFF, 0xFF}, 0};
    JET_ASSIGN(Path path, descend(low));
    IndexPage leaf = std::move(path.back().content);
    size_t at = static_cast<size_t>(
        std::lower_bound(leaf.entries.begin(), leaf.entries.end(), low, entryLess) -
        leaf.entries.begin());
    // Entries of one key can run on over the next leaves.
    for (uint32_t hops = 0;; ++hops) {
        for (; at < leaf.entries.size(); ++at) {
            if (compareIndexEntries(leaf.entries[at], high) > 0) return rows;
            // Entries whose key is longer and starts with this key can fall between low and high,
            // because one key's page bytes are compared with the other's key bytes; they are
            // skipped.
            if (leaf.entries[at].key != key) continue;
            rows.push_back(leaf.entries[at].row);
            if (rows.size() >= limit) return rows;
        }
        if (leaf.nextPage == 0) return rows;
        // More hops than the file has pages can only come from a loop of next links.
        if (hops > pages_.pageCount()) {
            return corrupt(leaf.nextPage, "the leaves link in a loop");
        }
        const uint32_t next = leaf.nextPage;
        JET_ASSIGN(leaf, load(next));
        if (leaf.kind != IndexPageKind::Leaf) {
            return corrupt(next, "a leaf links on to a page that is not a leaf");
        }
        at = 0;
    }
}

Status IndexTreeEditor::insert(const IndexEntry& entry) {
    JET_ASSIGN(Path path, descend(entry));
    auto& entries = path.back().content.entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), entry, entryLess);
    // The same key and row already present means the row is indexed twice, which is Corruption.
    if (at != entries.end() && compareIndexEntries(*at, entry) == 0) {
        return corrupt(path.back().page, "it already has an entry for the row at page " +
                                             std::to_string(entry.row.page) + ", row " +
                                             std::to_string(entry.row.slot));
    }
    const size_t position = static_cast<size_t>(at - entries.begin());
    entries.insert(at, leafPart(entry));
    std::optional<IndexEntry> newLast;
    // Only an entry that becomes the leaf's last changes what the parent's entry for the leaf must
    // hold.
    if (position + 1 == entries.size()) newLast = entries.back();
    return settle(path, path.size() - 1, std::move(newLast), position);
}

Status IndexTreeEditor::remove(const IndexEntry& entry) {
    JET_ASSIGN(Path path, descend(entry));
    const size_t level = path.size() - 1;
    auto& entries = path.back().content.entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), entry, entryLess);
    if (at == entries.end() || compareIndexEntries(*at, entry) != 0) {
        return Status::corruption("index \"" + name_ + "\" has no entry for the row at page " +
                                  std::to_string(entry.row.page) + ", row " +
                                  std::to_string(entry.row.slot));
    }
    const bool wasLast = at + 1 == entries.end();
    entries.erase(at);
    // A non-root leaf left empty leaves the tree, which can leave the root a single child for
    // collapseRoot to lift; a root leaf that empties is just stored empty by settle.
    if (entries.empty() && level > 0) {
        JET_TRY(removePage(path, level));
        return collapseRoot();
    }
    std::optional<IndexEntry> newLast;
    // Only removing the last entry changes the leaf's last entry, and with it the parent's entry.
    if (wasLast && !entries.empty()) newLast = entries.back();
    return settle(path, level, std::move(newLast), kNothingInserted);
}

// Writes path[level], whose content has changed, splitting it when it no
// longer fits, and carries the change up: `newLast` is the new last leaf
// entry under the page when that changed, `inserted` where an entry came in.
Status IndexTreeEditor::settle(Path& path, size_t level, std::optional<IndexEntry> newLast,
                               size_t inserted) {
    Step& step = path[level];
    if (fits(step.content)) {
        JET_TRY(store(step.page, step.content));
        // A tail has no entry to follow the change; the page above it ends
        // with the same entry, so the change climbs on.
        for (size_t above = level; newLast && above > 0; --above) {
            // Example: a leaf that is child 1 of a parent with entries e0 and e1 and a tail gets
            // e1 rewritten; since the tail follows e1, the change stops at that parent.
            Step& parent = path[above - 1];
            auto& entries = parent.content.entries;
            if (parent.child < entries.size()) {
                entries[parent.child].key = newLast->key;
                entries[parent.child].row = newLast->row;
                const bool parentLast =
                    parent.child + 1 == entries.size() && parent.content.tailPage == 0;
                if (!parentLast) newLast.reset();
                // The parent is settled again because the new key can change its size, so it may
                // split in turn.
                return settle(path, above - 1, std::move(newLast), kNothingInserted);
            }
        }
        return Status::ok();
    }
    const bool leaf = step.content.kind == IndexPageKind::Leaf;
    // Fewer entries cannot be cut into parts that meet cutPoint's minimums, so an entry that alone
    // overflows a page is refused.
    if (step.content.entries.size() < (leaf ? 2u : 3u)) {
        return corrupt(step.page, "an entry is too long for an index page");
    }
    if (level == 0) return splitRoot(step, inserted);

    // The left part moves to a new page; this page keeps the right part and
    // with it its place in the parent.
    const size_t cut = cutPoint(step.content, inserted);
    // left copies the frame as well, keeping this page's prevPage.
    IndexPage left = step.content;
    left.entries.assign(step.content.entries.begin(),
                        step.content.entries.begin() + static_cast<std::ptrdiff_t>(cut));
    IndexEntry leftLast;
    if (leaf) {
        leftLast = left.entries.back();
    } else {
        leftLast = leafPart(left.entries.back());
        // On an intermediate page the left part's last entry becomes its tail, while that entry's
        // key goes to the parent as the left part's entry.
        left.tailPage = left.entries.back().childPage;
        left.entries.pop_back();
    }
    step.content.entries.erase(step.content.entries.begin(),
                               step.content.entries.begin() + static_cast<std::ptrdiff_t>(cut));
    // With the right part kept here, the parent's pointer and the next neighbour's prevPage stay
    // valid; only the previous neighbour is relinked to the new page.
    JET_ASSIGN(uint32_t leftPage, newPage());
    left.nextPage = step.page;
    if (left.prevPage != 0) JET_TRY(relink(left.prevPage, std::nullopt, leftPage));
    step.content.prevPage = leftPage;
    JET_TRY(store(leftPage, left));
    JET_TRY(store(step.page, step.content));

    Step& parent = path[level - 1];
    auto& entries = parent.content.entries;
    const size_t at = parent.child;
    IndexEntry forLeft = leftLast;
    forLeft.childPage = leftPage;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(forLeft));
    // The new entry pushes this page's entry one slot on, so child follows it.
    parent.child = at + 1;
    std::optional<IndexEntry> parentLast;
    // newLast belongs to the right part, whose entry now sits at parent.child.
    if (newLast && parent.child < entries.size()) {
        entries[parent.child].key = newLast->key;
        entries[parent.child].row = newLast->row;
        if (parent.child + 1 == entries.size() && parent.content.tailPage == 0) {
            parentLast = newLast;
        }
    }
    // Passing at as inserted lets cutPoint see where the parent grew, so keys arriving in order
    // fill intermediate pages too.
    return settle(path, level - 1, std::move(parentLast), at);
}

// The root keeps its page number: its content moves to two new children.
Status IndexTreeEditor::splitRoot(Step& root, size_t inserted) {
    const bool leaf = root.content.kind == IndexPageKind::Leaf;
    const size_t cut = cutPoint(root.content, inserted);
    IndexPage left = root.content;
    IndexPage right = root.content;
    left.entries.assign(root.content.entries.begin(),
                        root.content.entries.begin() + static_cast<std::ptrdiff_t>(cut));
    right.entries.assign(root.content.entries.begin() + static_cast<std::ptrdiff_t>(cut),
                         root.content.entries.end());
    // Taken before the pop below, so on an intermediate page the entry that becomes the tail still
    // gives the root its key.
    IndexEntry forLeft = leafPart(left.entries.back());
    if (!leaf) {
        left.tailPage = left.entries.back().childPage;
        left.entries.pop_back();
    }
    JET_ASSIGN(uint32_t leftPage, newPage());
    JET_ASSIGN(uint32_t rightPage, newPage());
    // The new level below the root holds just these two pages, linked to each other.
    left.prevPage = 0;
    left.nextPage = rightPage;
    right.prevPage = leftPage;
    right.nextPage = 0;
    JET_TRY(store(leftPage, left));
    JET_TRY(store(rightPage, right));

    forLeft.childPage = leftPage;
    IndexPage top;
    top.kind = IndexPageKind::Intermediate;
    top.tdefPage = tdefPage_;
    top.entries.push_back(std::move(forLeft));
    // With right as the tail, the root's last leaf entry is unchanged, so nothing needs to climb.
    top.tailPage = rightPage;
    // top has zero links; the root keeps its page number, so index_.rootPage stays valid.
    root.content = std::move(top);
    return store(root.page, root.content);
}

// path[level] has lost its last entry or child: it leaves the tree.
Status IndexTreeEditor::removePage(Path& path, size_t level) {
    const Step& step = path[level];
    // The neighbours are linked to each other around the page before it is released.
    if (step.content.prevPage != 0) {
        JET_TRY(relink(step.content.prevPage, std::nullopt, step.content.nextPage));
    }
    if (step.content.nextPage != 0) {
        JET_TRY(relink(step.content.nextPage, step.content.prevPage, std::nullopt));
    }
    JET_TRY(dropPage(step.page));

    Step& parent = path[level - 1];
    auto& entries = parent.content.entries;
    std::optional<IndexEntry> newLast;
    // The page was an entry's child: that entry goes, and if it was the parent's last child, the
    // new last entry is what the parent now ends with.
    if (parent.child < entries.size()) {
        const bool wasLast = parent.child + 1 == entries.size() && parent.content.tailPage == 0;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(parent.child));
        if (wasLast && !entries.empty()) newLast = leafPart(entries.back());
    } else if (!entries.empty()) {
        // The last entry's child becomes the tail; its entry goes.
        parent.content.tailPage = entries.back().childPage;
        // The parent now ends with the new tail's entry, which climbs on as newLast.
        newLast = leafPart(entries.back());
        entries.pop_back();
    } else {
        // The tail was the only child left.
        parent.content.tailPage = 0;
    }
    // A parent left with no child leaves the tree too; the root instead becomes an empty leaf.
    if (entries.empty() && parent.content.tailPage == 0) {
        if (level - 1 > 0) return removePage(path, level - 1);
        IndexPage empty;
        empty.tdefPage = tdefPage_;
        parent.content = empty;
        return store(parent.page, parent.content);
    }
    return settle(path, level - 1, std::move(newLast), kNothingInserted);
}

// A root left with one child takes that child's content, level by level.
Status IndexTreeEditor::collapseRoot() {
    const uint32_t rootPage = index_.rootPage;
    JET_ASSIGN(IndexPage root, load(rootPage));
    // Repeats while the root has a single child, either only a tail or one entry and no tail,
    // lifting one level each time.
    for (int depth = 0; root.kind == IndexPageKind::Intermediate; ++depth) {
        if (depth > kMaxIndexTreeDepth) {
            return corrupt(rootPage, "the tree is deeper than any real index");
        }
        uint32_t only = 0;
        if (root.entries.empty()) {
            only = root.tailPage;
        } else if (root.entries.size() == 1 && root.tailPage == 0) {
            only = root.entries.front().childPage;
        }
        if (only == 0) break;
        if (only == rootPage) return corrupt(rootPage, "the root is its own child");
        JET_ASSIGN(IndexPage child, load(only));
        // The root has no neighbours at its level.
        child.prevPage = 0;
        child.nextPage = 0;
        root = std::move(child);
        // The root is written before the child's page is released.
        JET_TRY(store(rootPage, root));
        JET_TRY(dropPage(only));
    }
    return Status::ok();
}

}  // namespace jet
