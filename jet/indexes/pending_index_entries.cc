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

bool PendingIndexEntries::holdsKey(const RealIndex& index, const std::vector<uint8_t>& key) const {
    auto found = waiting_.find(index.rootPage);
    if (found == waiting_.end()) return false;
    const Waiting& waiting = found->second;
    if (!waiting.ascending) return waiting.keys.contains(key);
    const auto& entries = waiting.entries;
    if (entries.empty() || entries.back().key < key) return false;
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const IndexEntry& entry, const std::vector<uint8_t>& wanted) {
                                   return entry.key < wanted;
                               });
    return at != entries.end() && at->key == key;
}

bool PendingIndexEntries::treeWasEmpty(const RealIndex& index) const {
    auto found = waiting_.find(index.rootPage);
    return found != waiting_.end() && found->second.treeEmpty;
}

void PendingIndexEntries::add(uint32_t tdefPage, const RealIndex& index, std::string_view name,
                              uint32_t treeRows, bool treeEmpty, IndexEntry entry) {
    auto [at, added] = waiting_.try_emplace(index.rootPage);
    Waiting& waiting = at->second;
    if (added) {
        waiting.tdefPage = tdefPage;
        waiting.index = index;
        waiting.name = std::string(name);
        waiting.treeRows = treeRows;
        waiting.treeEmpty = treeEmpty;
    }
    if ((index.flags & kIndexUnique) != 0) {
        if (waiting.ascending && !waiting.entries.empty() &&
            !(waiting.entries.back().key < entry.key)) {
            waiting.ascending = false;
            for (const IndexEntry& held : waiting.entries) waiting.keys.insert(held.key);
        }
        if (!waiting.ascending) waiting.keys.insert(entry.key);
    }
    waiting.entries.push_back(std::move(entry));
}

Status PendingIndexEntries::apply(TransactionPages& pages, const Format& format) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [root, entries] : waiting) JET_TRY(applyTo(pages, format, entries));
    return Status::ok();
}

Status PendingIndexEntries::applyTo(TransactionPages& pages, const Format& format,
                                    Waiting& waiting) {
    PageAllocator allocator(pages, format);
    IndexWriter writer(pages, allocator, format, waiting.tdefPage);
    const std::string where = "index \"" + waiting.name + "\"";
    if (waiting.entries.size() < kOneByOne || waiting.entries.size() * 4 < waiting.treeRows) {
        // Uniqueness was checked as each entry came.
        for (IndexEntry& entry : waiting.entries) {
            IndexChange change{std::nullopt, std::move(entry.key), false, entry.row};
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
    std::vector<IndexEntry> all = std::move(*read);
    all.reserve(all.size() + waiting.entries.size());
    for (IndexEntry& entry : waiting.entries) all.push_back(std::move(entry));
    waiting.entries = {};
    return writer.rebuild(waiting.index, waiting.name, std::move(all));
}

}  // namespace jet
