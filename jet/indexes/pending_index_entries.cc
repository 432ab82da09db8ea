/*
 * Holds the entries of inserted rows for each index, keyed by the index's root page, until apply()
 * writes them into the trees. Each entry's key bytes go into one shared buffer, and the entry
 * keeps their offset, length and row. For unique indexes, holdsKey() finds duplicates by binary
 * search while keys arrive strictly increasing, and by a key set after that. apply() writes the
 * entries one at a time when they are few, and otherwise lays the tree out again with them.
 */
#include "jet/indexes/pending_index_entries.h"

#include <algorithm>
#include <utility>

#include "jet/indexes/index_tree.h"
#include "jet/indexes/index_writer.h"
#include "jet/pages/page_allocator.h"

namespace jet {
namespace {

// Fewer entries than this, or than a quarter of the tree's rows, go in one
// by one; more, and the tree is laid out again with them, which reads it
// whole.
constexpr size_t kOneByOne = 64;

}  // namespace

bool PendingIndexEntries::holdsKey(const RealIndex& index, std::span<const uint8_t> key) const {
    auto found = waiting_.find(index.rootPage);
    if (found == waiting_.end()) return false;
    const Waiting& waiting = found->second;
    // The key set is filled only once the keys stop arriving strictly increasing; until then the
    // entries are sorted by key and are searched directly.
    if (!waiting.ascending)
        return waiting.keys.contains(std::vector<uint8_t>(key.begin(), key.end()));
    const auto& entries = waiting.entries;
    const auto less = [](std::span<const uint8_t> a, std::span<const uint8_t> b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    };
    // A key above the last held key, as with an AutoNumber's next value, is answered without a
    // search.
    if (entries.empty() || less(waiting.keyOf(entries.back()), key)) return false;
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [&](const Waiting::Held& held, std::span<const uint8_t> wanted) {
                                   return less(waiting.keyOf(held), wanted);
                               });
    return at != entries.end() && std::ranges::equal(waiting.keyOf(*at), key);
}

bool PendingIndexEntries::beyondTree(const RealIndex& index, std::span<const uint8_t> key) const {
    auto found = waiting_.find(index.rootPage);
    if (found == waiting_.end() || !found->second.treeLast) return false;
    // The key's first possible entry: the lowest row reference.
    const IndexEntryView first{key, RowId{0, 0}, 0};
    // With row {0,0}, this is the first position the key could have, so every entry for the key
    // sorts after the tree's last entry.
    return compareIndexEntries(first, viewOf(*found->second.treeLast)) > 0;
}

bool PendingIndexEntries::treeWasEmpty(const RealIndex& index) const {
    auto found = waiting_.find(index.rootPage);
    return found != waiting_.end() && found->second.treeEmpty;
}

void PendingIndexEntries::add(uint32_t tdefPage, const RealIndex& index, std::string_view name,
                              uint32_t treeRows, bool treeEmpty,
                              const std::optional<IndexEntry>& treeLast,
                              std::span<const uint8_t> key, RowId row) {
    auto [at, added] = waiting_.try_emplace(index.rootPage);
    Waiting& waiting = at->second;
    // Only the first entry for an index records what the tree looked like, so later entries keep
    // the tree as it was before anything waited.
    if (added) {
        waiting.tdefPage = tdefPage;
        waiting.index = index;
        waiting.name = std::string(name);
        waiting.treeRows = treeRows;
        waiting.treeEmpty = treeEmpty;
        waiting.treeLast = treeLast;
    }
    if ((index.flags & kIndexUnique) != 0) {
        if (waiting.ascending && !waiting.entries.empty()) {
            const auto last = waiting.keyOf(waiting.entries.back());
            // A key not strictly above the last one ends the sorted run. With held keys 1, 2, 3
            // and a new 2, all three go into the set and the set keeps searching from then on.
            if (!std::lexicographical_compare(last.begin(), last.end(), key.begin(), key.end())) {
                waiting.ascending = false;
                for (const Waiting::Held& held : waiting.entries) {
                    const auto bytes = waiting.keyOf(held);
                    waiting.keys.emplace(bytes.begin(), bytes.end());
                }
            }
        }
        if (!waiting.ascending) waiting.keys.emplace(key.begin(), key.end());
    }
    // Keys share one buffer, and an entry holds an offset into it, so growing the buffer leaves
    // earlier entries valid.
    waiting.entries.push_back({waiting.keyBytes.size(), key.size(), row});
    waiting.keyBytes.insert(waiting.keyBytes.end(), key.begin(), key.end());
}

Status PendingIndexEntries::apply(TransactionPages& pages, const Format& format) {
    auto waiting = std::move(waiting_);
    // A moved-from map is valid but its contents are unspecified; clearing it means nothing counts
    // as waiting while the trees are written.
    waiting_.clear();
    for (auto& [root, entries] : waiting) JET_TRY(applyTo(pages, format, entries));
    return Status::ok();
}

Status PendingIndexEntries::applyTo(TransactionPages& pages, const Format& format,
                                    Waiting& waiting) {
    PageAllocator allocator(pages, format);
    // This writer has no pending entries, so its changes go straight into the tree.
    IndexWriter writer(pages, allocator, format, waiting.tdefPage);
    const std::string where = "index \"" + waiting.name + "\"";
    // With 100 entries and a tree of 1000 rows, 400 < 1000, so the entries go in one by one. With
    // a tree of 300 rows, the tree is rebuilt instead.
    if (waiting.entries.size() < kOneByOne || waiting.entries.size() * 4 < waiting.treeRows) {
        // Uniqueness was checked as each entry came.
        for (const Waiting::Held& held : waiting.entries) {
            const auto key = waiting.keyOf(held);
            IndexChange change{std::nullopt, std::vector<uint8_t>(key.begin(), key.end()), false,
                               held.row};
            JET_TRY(writer.apply(waiting.index, waiting.name, false, std::move(change)));
        }
        return Status::ok();
    }
    PageFetcher fetch = [&pages](uint32_t page) -> Result<std::span<const uint8_t>> {
        return pages.read(page);
    };
    IndexTree tree{format.version, waiting.index.rootPage, waiting.tdefPage, waiting.name};
    auto read = readIndexEntries(tree, fetch);
    if (!read) return read.status().withContext(where);
    // The views below point into `inTree` and into `keyBytes`, so both must outlive the rebuild
    // call.
    const std::vector<IndexEntry> inTree = std::move(*read);
    std::vector<IndexEntryView> all;
    all.reserve(inTree.size() + waiting.entries.size());
    for (const IndexEntry& entry : inTree) all.push_back(viewOf(entry));
    // The tree's entries come first, in order, followed by the held ones, which rebuild can merge
    // when they are also in order.
    for (const Waiting::Held& held : waiting.entries)
        all.push_back({waiting.keyOf(held), held.row});
    return writer.rebuild(waiting.index, waiting.name, std::move(all));
}

}  // namespace jet
