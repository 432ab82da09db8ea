#include "jet/indexes/index_writer.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>

#include "jet/indexes/index_tree.h"
#include "jet/indexes/index_tree_editor.h"

namespace jet {
namespace {

// Splits entries into pages of at most `space` bytes, in order.
std::vector<std::vector<IndexEntry>> fill(IndexPageKind kind, std::vector<IndexEntry> entries,
                                          size_t space) {
    std::vector<std::vector<IndexEntry>> groups(1);
    size_t used = 0;
    for (auto& entry : entries) {
        size_t size = indexEntrySize(kind, entry);
        if (!groups.back().empty() && used + size > space) {
            groups.emplace_back();
            used = 0;
        }
        used += size;
        groups.back().push_back(std::move(entry));
    }
    return groups;
}

}  // namespace

Status IndexWriter::apply(const RealIndex& index, std::string_view name, bool unique,
                          IndexChange change) {
    IndexTreeEditor tree(pages_, allocator_, format_, tdefPage_, index, name);
    const bool held = pending_ != nullptr && !change.oldKey && change.newKey;
    if (pending_ != nullptr && !held && !pending_->empty()) {
        JET_TRY(pending_->apply(pages_, format_));
    }
    // While entries wait, the tree stays as it was: an empty one takes no look.
    bool treeEmpty = false;
    if (held) {
        if (pending_->waitsFor(index)) {
            treeEmpty = pending_->treeWasEmpty(index);
        } else {
            JET_ASSIGN(treeEmpty, tree.isEmpty());
        }
    }
    // Refused before anything changes.
    if (change.newKey && unique && !change.newKeyAllNull) {
        bool taken = held && pending_->holdsKey(index, *change.newKey);
        if (!taken && !treeEmpty) {
            JET_ASSIGN(taken, tree.containsKey(*change.newKey));
        }
        if (taken) {
            return Status::constraint("the value is already in the unique index \"" +
                                      std::string(name) + "\"");
        }
    }
    if (held) {
        pending_->add(tdefPage_, index, name, tableRows_, treeEmpty,
                      IndexEntry{std::move(*change.newKey), change.row, 0});
        return Status::ok();
    }
    if (change.oldKey) JET_TRY(tree.remove(IndexEntry{*change.oldKey, change.row, 0}));
    if (change.newKey) JET_TRY(tree.insert(IndexEntry{*change.newKey, change.row, 0}));
    return Status::ok();
}

Status IndexWriter::rebuild(const RealIndex& index, std::string_view name,
                            std::vector<IndexEntry> entries) {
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
    const auto before = [](const IndexEntry& a, const IndexEntry& b) {
        return compareIndexEntries(a, b) < 0;
    };
    const auto firstRunEnd = std::is_sorted_until(entries.begin(), entries.end(), before);
    if (std::is_sorted(firstRunEnd, entries.end(), before)) {
        std::inplace_merge(entries.begin(), firstRunEnd, entries.end(), before);
    } else {
        std::sort(entries.begin(), entries.end(), before);
    }
    return layOut(index, std::move(oldPages), std::move(entries)).withContext(where);
}

Status IndexWriter::layOut(const RealIndex& index, std::vector<uint32_t> oldPages,
                           std::vector<IndexEntry> entries) {
    size_t space = indexEntrySpace(format_.version);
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

    auto level = fill(IndexPageKind::Leaf, std::move(entries), space);
    IndexPageKind kind = IndexPageKind::Leaf;
    std::vector<std::pair<uint32_t, IndexPage>> written;
    while (true) {
        bool top = level.size() == 1;
        std::vector<uint32_t> numbers;
        for (size_t i = 0; i < level.size(); ++i) {
            if (top) {
                numbers.push_back(index.rootPage);
            } else {
                JET_ASSIGN(uint32_t page, takePage());
                numbers.push_back(page);
            }
        }
        std::vector<IndexEntry> parents;
        for (size_t i = 0; i < level.size(); ++i) {
            IndexPage page;
            page.kind = kind;
            page.tdefPage = tdefPage_;
            page.prevPage = i > 0 ? numbers[i - 1] : 0;
            page.nextPage = i + 1 < level.size() ? numbers[i + 1] : 0;
            if (!top) {
                // The parent's entry for this page: its last entry, the tail's included.
                IndexEntry up = level[i].back();
                up.childPage = numbers[i];
                parents.push_back(std::move(up));
            }
            if (kind == IndexPageKind::Intermediate) {
                // The last child is the tail and has no entry of its own.
                page.tailPage = level[i].back().childPage;
                level[i].pop_back();
            }
            page.entries = std::move(level[i]);
            written.emplace_back(numbers[i], std::move(page));
        }
        if (top) break;
        kind = IndexPageKind::Intermediate;
        level = fill(kind, std::move(parents), space);
        // A page with only a tail would have no entry to route by.
        if (level.size() > 1 && level.back().size() == 1) {
            level.back().insert(level.back().begin(), level[level.size() - 2].back());
            level[level.size() - 2].pop_back();
        }
    }
    for (auto& [number, page] : written) {
        JET_ASSIGN(auto bytes, buildIndexPage(format_.version, page));
        JET_ASSIGN(auto current, pages_.read(number));
        if (!std::equal(bytes.begin(), bytes.end(), current.begin(), current.end())) {
            JET_TRY(pages_.write(number, std::move(bytes)));
        }
    }
    for (uint32_t page : spare) {
        JET_TRY(allocator_.setInMap(index.usageMap, page, false));
        JET_TRY(allocator_.release(page));
    }
    return Status::ok();
}

}  // namespace jet
