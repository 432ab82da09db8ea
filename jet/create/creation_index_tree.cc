#include "jet/create/creation_index_tree.h"

#include <algorithm>

namespace jet {
namespace {

// One page of a level under construction; `last` is the greatest leaf entry
// below it, which its parent repeats to lead searches to it.
struct Node {
    uint32_t page = 0;
    IndexPage content;
    IndexEntry last;
};

// Splits items into runs whose sizes fit one page. `sizeOf(i)` is the bytes
// item i takes when it is stored as an entry; `lastIsFree` says the final
// item of a run needs no entry (intermediate pages keep their last child in
// the tail field instead).
std::vector<std::pair<size_t, size_t>> packRuns(size_t count, size_t space,
                                                const std::function<size_t(size_t)>& sizeOf,
                                                bool lastIsFree) {
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end)
    size_t begin = 0;
    while (begin < count) {
        size_t used = 0;
        size_t end = begin;
        while (end < count) {
            const size_t size = sizeOf(end);
            if (used + size > space) {
                // The child that does not fit as an entry can still be the tail.
                if (lastIsFree) ++end;
                break;
            }
            used += size;
            ++end;
        }
        if (end == begin) ++end;  // a single oversized item; building the page reports it
        runs.emplace_back(begin, end);
        begin = end;
    }
    // A parent with one child would have an entry and no tail: give the last
    // run a second child from its neighbour.
    if (lastIsFree && runs.size() > 1 && runs.back().second - runs.back().first == 1) {
        auto& previous = runs[runs.size() - 2];
        if (previous.second - previous.first > 2) {
            --previous.second;
            --runs.back().first;
        } else {
            previous.second = runs.back().second;
            runs.pop_back();
        }
    }
    return runs;
}

void link(std::vector<Node>& level) {
    for (size_t i = 0; i < level.size(); ++i) {
        level[i].content.prevPage = i > 0 ? level[i - 1].page : 0;
        level[i].content.nextPage = i + 1 < level.size() ? level[i + 1].page : 0;
    }
}

}  // namespace

Result<BuiltIndexTree> buildIndexTree(JetVersion version, uint32_t tdefPage,
                                      std::vector<IndexEntry> entries,
                                      const PageAllocator& allocate) {
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return compareIndexEntries(a, b) < 0;
    });
    const size_t space = indexEntrySpace(version);

    std::vector<Node> level;
    const auto leafRuns = packRuns(
        entries.size(), space,
        [&](size_t i) { return indexEntrySize(IndexPageKind::Leaf, entries[i]); }, false);
    if (leafRuns.empty()) {
        Node root;
        root.content.tdefPage = tdefPage;
        level.push_back(std::move(root));
    }
    for (const auto& [begin, end] : leafRuns) {
        Node node;
        node.content.kind = IndexPageKind::Leaf;
        node.content.tdefPage = tdefPage;
        node.content.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                                    entries.begin() + static_cast<std::ptrdiff_t>(end));
        node.last = node.content.entries.back();
        level.push_back(std::move(node));
    }

    BuiltIndexTree tree;
    auto emit = [&](std::vector<Node>& nodes) -> Status {
        link(nodes);
        for (Node& node : nodes) {
            JET_ASSIGN(auto image, buildIndexPage(version, node.content));
            tree.images.emplace_back(node.page, std::move(image));
        }
        return Status::ok();
    };
    for (Node& node : level) {
        node.page = allocate();
        tree.pages.push_back(node.page);
    }

    while (level.size() > 1) {
        // Each child but the last of a parent is an entry: its last leaf
        // entry followed by its page.
        auto childEntry = [&](size_t i) {
            IndexEntry entry = level[i].last;
            entry.childPage = level[i].page;
            return entry;
        };
        const auto runs = packRuns(
            level.size(), space,
            [&](size_t i) { return indexEntrySize(IndexPageKind::Intermediate, childEntry(i)); },
            true);
        std::vector<Node> parents;
        for (const auto& [begin, end] : runs) {
            Node node;
            node.content.kind = IndexPageKind::Intermediate;
            node.content.tdefPage = tdefPage;
            for (size_t i = begin; i + 1 < end; ++i) node.content.entries.push_back(childEntry(i));
            node.content.tailPage = level[end - 1].page;
            node.last = level[end - 1].last;
            node.page = allocate();
            tree.pages.push_back(node.page);
            parents.push_back(std::move(node));
        }
        JET_TRY(emit(level));
        level = std::move(parents);
    }
    JET_TRY(emit(level));
    tree.rootPage = level.front().page;
    return tree;
}

}  // namespace jet
