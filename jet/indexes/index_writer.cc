#include "jet/indexes/index_writer.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>

#include "jet/indexes/index_tree.h"
#include "jet/indexes/index_tree_editor.h"

namespace jet {
namespace {

// Where each page of a level ends when its entries, in order, fill pages of
// at most `space` bytes one after another: at least one page, even empty.
std::vector<size_t> pageEnds(IndexPageKind kind, std::span<const IndexEntryView> entries,
                             size_t space) {
    std::vector<size_t> ends;
    size_t used = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t size = indexEntrySize(kind, entries[i]);
        if (used > 0 && used + size > space) {
            ends.push_back(i);
            used = 0;
        }
        used += size;
    }
    ends.push_back(entries.size());
    return ends;
}

}  // namespace

Status IndexWriter::add(const RealIndex& index, std::string_view name, bool unique,
                        std::span<const uint8_t> key, bool keyAllNull, RowId row) {
    IndexTreeEditor tree(pages_, allocator_, format_, tdefPage_, index, name);
    // With pending entries, an added one waits with them; the tree stays as
    // it was, and an empty one takes no look.
    const bool held = pending_ != nullptr;
    const bool first = held && !pending_->waitsFor(index);
    bool treeEmpty = false;
    std::optional<IndexEntry> treeLast;  // worked out for the first entry only
    if (held && !first) {
        treeEmpty = pending_->treeWasEmpty(index);
    } else if (first) {
        JET_ASSIGN(treeEmpty, tree.isEmpty());
        if (!treeEmpty && unique) {
            JET_ASSIGN(treeLast, tree.lastEntry());
        }
    }
    // Refused before anything changes.
    if (unique && !keyAllNull) {
        bool taken = held && pending_->holdsKey(index, key);
        // A key whose entries would all come after the tree's last one, as
        // an AutoNumber's next does, is not in the tree: no look down it.
        const bool beyond =
            first ? treeLast && compareIndexEntries(IndexEntryView{key, RowId{0, 0}, 0},
                                                    viewOf(*treeLast)) > 0
                  : held && pending_->beyondTree(index, key);
        if (!taken && !treeEmpty && !beyond) {
            JET_ASSIGN(taken, tree.containsKey(std::vector<uint8_t>(key.begin(), key.end())));
        }
        if (taken) {
            return Status::constraint("the value is already in the unique index \"" +
                                      std::string(name) + "\"");
        }
    }
    if (held) {
        pending_->add(tdefPage_, index, name, tableRows_, treeEmpty, treeLast, key, row);
        return Status::ok();
    }
    return tree.insert(IndexEntry{std::vector<uint8_t>(key.begin(), key.end()), row, 0});
}

Status IndexWriter::apply(const RealIndex& index, std::string_view name, bool unique,
                          IndexChange change) {
    if (!change.oldKey && change.newKey) {
        return add(index, name, unique, *change.newKey, change.newKeyAllNull, change.row);
    }
    IndexTreeEditor tree(pages_, allocator_, format_, tdefPage_, index, name);
    // Any other change needs the tree as it is: waiting entries go in first.
    if (pending_ != nullptr && !pending_->empty()) JET_TRY(pending_->apply(pages_, format_));
    // Refused before anything changes.
    if (change.newKey && unique && !change.newKeyAllNull) {
        JET_ASSIGN(const bool taken, tree.containsKey(*change.newKey));
        if (taken) {
            return Status::constraint("the value is already in the unique index \"" +
                                      std::string(name) + "\"");
        }
    }
    if (change.oldKey) JET_TRY(tree.remove(IndexEntry{*change.oldKey, change.row, 0}));
    if (change.newKey) JET_TRY(tree.insert(IndexEntry{*change.newKey, change.row, 0}));
    return Status::ok();
}

Status IndexWriter::rebuild(const RealIndex& index, std::string_view name,
                            const std::vector<IndexEntry>& entries) {
    std::vector<IndexEntryView> views;
    views.reserve(entries.size());
    for (const IndexEntry& entry : entries) views.push_back(viewOf(entry));
    return rebuild(index, name, std::move(views));
}

Status IndexWriter::rebuild(const RealIndex& index, std::string_view name,
                            std::vector<IndexEntryView> entries) {
    const std::string where = "index \"" + std::string(name) + "\"";
    // Every page of the old tree, level by level; the walk checks it first.
    PageFetcher fetch = [this](uint32_t page) -> Result<std::span<const uint8_t>> {
        return pages_.read(page);
    };
    IndexTree tree{format_.version, index.rootPage, tdefPage_, name};
    JET_TRY(walkIndexTree(tree, fetch, [](const IndexEntry&) { return Status::ok(); }));
    std::vector<uint32_t> oldPages;
    std::deque<uint32_t> queue{index.rootPage};
    std::set<uint32_t> seen;
    while (!queue.empty()) {
        uint32_t page = queue.front();
        queue.pop_front();
        if (!seen.insert(page).second) continue;
        oldPages.push_back(page);
        JET_ASSIGN(auto bytes, pages_.read(page));
        JET_ASSIGN(auto parsed, parseIndexPage(format_.version, page, bytes));
        if (parsed.kind == IndexPageKind::Intermediate) {
            for (const auto& entry : parsed.entries) queue.push_back(entry.childPage);
            if (parsed.tailPage != 0) queue.push_back(parsed.tailPage);
        }
    }
    for (auto& entry : entries) entry.childPage = 0;
    // The tree's entries come in order, and rows inserted in key order (an
    // AutoNumber) add a second ordered run: a merge is enough then.
    const auto before = [](const IndexEntryView& a, const IndexEntryView& b) {
        return compareIndexEntries(a, b) < 0;
    };
    const auto firstRunEnd = std::is_sorted_until(entries.begin(), entries.end(), before);
    if (std::is_sorted(firstRunEnd, entries.end(), before)) {
        std::inplace_merge(entries.begin(), firstRunEnd, entries.end(), before);
    } else {
        std::sort(entries.begin(), entries.end(), before);
    }
    return layOut(index, oldPages, entries).withContext(where);
}

Status IndexWriter::layOut(const RealIndex& index, const std::vector<uint32_t>& oldPages,
                           std::span<const IndexEntryView> entries) {
    const size_t space = indexEntrySpace(format_.version);
    // Pages to reuse (the root is kept for the top of the tree).
    std::deque<uint32_t> spare;
    for (uint32_t page : oldPages) {
        if (page != index.rootPage) spare.push_back(page);
    }
    auto takePage = [&]() -> Result<uint32_t> {
        if (!spare.empty()) {
            uint32_t page = spare.front();
            spare.pop_front();
            return page;
        }
        JET_ASSIGN(uint32_t page, allocator_.allocate());
        JET_TRY(allocator_.setInMap(index.usageMap, page, true));
        return page;
    };

    // A level at a time from the leaves up. Each level above holds one entry
    // a page of the level below: that page's last entry (whose key stays
    // where the leaf's lies), leading to the page.
    std::span<const IndexEntryView> level = entries;
    std::vector<IndexEntryView> upper;
    IndexPageKind kind = IndexPageKind::Leaf;
    while (true) {
        std::vector<size_t> ends = pageEnds(kind, level, space);
        // A page with only a tail would have no entry to route by.
        if (kind == IndexPageKind::Intermediate && ends.size() > 1 &&
            ends[ends.size() - 1] - ends[ends.size() - 2] == 1) {
            --ends[ends.size() - 2];
        }
        const bool top = ends.size() == 1;
        std::vector<uint32_t> numbers;
        for (size_t i = 0; i < ends.size(); ++i) {
            if (top) {
                numbers.push_back(index.rootPage);
            } else {
                JET_ASSIGN(uint32_t page, takePage());
                numbers.push_back(page);
            }
        }
        std::vector<IndexEntryView> parents;
        for (size_t i = 0; i < ends.size(); ++i) {
            const size_t begin = i > 0 ? ends[i - 1] : 0;
            std::span<const IndexEntryView> own = level.subspan(begin, ends[i] - begin);
            IndexPageFrame frame;
            frame.kind = kind;
            frame.tdefPage = tdefPage_;
            frame.prevPage = i > 0 ? numbers[i - 1] : 0;
            frame.nextPage = i + 1 < ends.size() ? numbers[i + 1] : 0;
            if (!top) {
                // The parent's entry for this page: its last entry, the tail's included.
                IndexEntryView up = own.back();
                up.childPage = numbers[i];
                parents.push_back(up);
            }
            if (kind == IndexPageKind::Intermediate) {
                // The last child is the tail and has no entry of its own.
                frame.tailPage = own.back().childPage;
                own = own.first(own.size() - 1);
            }
            JET_ASSIGN(auto bytes, buildIndexPage(format_.version, frame, own));
            JET_ASSIGN(auto current, pages_.read(numbers[i]));
            if (!std::equal(bytes.begin(), bytes.end(), current.begin(), current.end())) {
                JET_TRY(pages_.write(numbers[i], bytes));
            }
        }
        if (top) break;
        upper = std::move(parents);
        level = upper;
        kind = IndexPageKind::Intermediate;
    }
    for (uint32_t page : spare) {
        JET_TRY(allocator_.setInMap(index.usageMap, page, false));
        JET_TRY(allocator_.release(page));
    }
    return Status::ok();
}

}  // namespace jet
