/*
 * Checks one real index of one table against its B-tree and the table's rows. The caller hands
 * each live row to addRow, which builds the entry the row's values should give into one EntryList.
 * finish then walks the tree from its root, collecting the leaf entries into a second EntryList
 * along with the visited pages and the leaf links. Only if that walk was not broken does it
 * compare both lists, test uniqueness and read the stored entry counter. Once a key cannot be
 * built, key building stops and only entries per row are counted; faults and notes go to the
 * report shared through CheckState.
 */
#include "jet/check/integrity_check_indexes.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "jet/indexes/index_key.h"
#include "jet/indexes/index_page.h"
#include "jet/indexes/index_tree.h"
#include "jet/util/byte_order.h"

namespace jet {
namespace {

// Index pages keep their free space here, and an entry-end bitmask just
// before the entries (from byte 22 in Jet 3, 27 in Jet 4).
constexpr size_t kIndexFreeSpaceOffset = 2;
// The bitmask ends where the entry area begins, so it is scanned between this offset and that
// start.
constexpr size_t kJet3EntryMaskOffset = 22;
constexpr size_t kJet4EntryMaskOffset = 27;
constexpr size_t kRealIndexCountOffset = 4;  // within a real-index counter block
// Longer keys are cut off in messages and followed by " ...".
constexpr size_t kMaxKeyBytesShown = 24;

// Packs a row into one number for the sets and maps below, with the slot in the low byte: page 5,
// slot 3 gives 5 << 8 | 3 = 1283.
uint64_t rowKey(RowId id) {
    return uint64_t{id.page} << 8 | id.slot;
}

// Writes lowercase hex pairs separated by spaces, e.g. {0x4a, 0x0f} gives "4a 0f"; bytes past
// kMaxKeyBytesShown are replaced by " ...".
std::string hexOf(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < kMaxKeyBytesShown; ++i) {
        if (i > 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    if (bytes.size() > kMaxKeyBytesShown) out += " ...";
    return out;
}

// Index entries as Access orders them: the whole leaf entry (key, row's page
// big-endian in 3 bytes, row number) compared as one unsigned byte string.
// Kept in one buffer, so that a table of a million rows costs little more
// than its keys.
class EntryList {
  public:
    // Where the entry's bytes start in bytes_, and how many there are, with the 4 row bytes
    // included in length.
    struct Item {
        size_t offset = 0;
        uint32_t length = 0;  // key + 4
        RowId row;
        // Set when an indexed, non-Boolean column of the row is NULL; checkUnique skips such keys.
        bool hasNullPart = false;
    };

    // Appends the key, then the page as 3 big-endian bytes, then the slot: key {0x41} for page
    // 0x010203, slot 4 is stored as 41 01 02 03 04. Only the low 24 bits of the page are kept.
    void add(std::span<const uint8_t> key, RowId row, bool hasNullPart = false) {
        items_.push_back({bytes_.size(), static_cast<uint32_t>(key.size() + 4), row, hasNullPart});
        bytes_.insert(bytes_.end(), key.begin(), key.end());
        bytes_.push_back(static_cast<uint8_t>(row.page >> 16));
        bytes_.push_back(static_cast<uint8_t>(row.page >> 8));
        bytes_.push_back(static_cast<uint8_t>(row.page));
        bytes_.push_back(row.slot);
    }

    // Reorders only the items; bytes_ keeps its insertion order, since items find their bytes by
    // offset.
    void sort() {
        std::sort(items_.begin(), items_.end(),
                  [&](const Item& a, const Item& b) { return compare(a, b) < 0; });
    }

    std::span<const uint8_t> entry(const Item& item) const {
        return std::span<const uint8_t>(bytes_).subspan(item.offset, item.length);
    }
    std::span<const uint8_t> key(const Item& item) const {
        // The entry without its trailing 4 row bytes.
        return entry(item).first(item.length - 4);
    }
    int compare(const Item& a, const Item& b) const { return compareBytes(entry(a), entry(b)); }
    // Unsigned byte order, with a prefix before the longer string: 41 sorts before 41 00, which
    // sorts before 42. The result is -1, 0 or 1.
    static int compareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
        auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }

    const std::vector<Item>& items() const { return items_; }
    size_t size() const { return items_.size(); }

  private:
    std::vector<uint8_t> bytes_;
    std::vector<Item> items_;
};

// Uses the same layout EntryList::add writes, so tree entries, their parents' entries and the
// expected entries compare byte for byte.
std::vector<uint8_t> leafBytes(const IndexEntry& e) {
    std::vector<uint8_t> out = e.key;
    out.push_back(static_cast<uint8_t>(e.row.page >> 16));
    out.push_back(static_cast<uint8_t>(e.row.page >> 8));
    out.push_back(static_cast<uint8_t>(e.row.page));
    out.push_back(e.row.slot);
    return out;
}

}  // namespace

// Keeps references into `state`, so the CheckState must outlive the checker.
class IndexChecker::Impl {
  public:
    Impl(CheckState& state, size_t tableIndex, size_t realNumber)
        : state_(state),
          table_(state.tables[tableIndex]),
          def_(table_.definition->def),
          index_(table_.definition->realIndexes[realNumber]),
          realNumber_(realNumber),
          owner_(table_.indexOwners[realNumber]),
          label_("index \"" + realIndexName(def_, realNumber) + "\" of " + table_.label()) {
        // Keys are refused up front when the key columns cannot be keyed by the engine; the sort
        // order is tested only when they pass.
        keysRefused_ = checkIndexKeySupported(state.version(), realIndexName(def_, realNumber),
                                              index_.columns, def_.columns);
        if (keysRefused_.isOk()) keysRefused_ = checkSortOrder();
    }

    void addRow(RowId id, const std::vector<Value>* values) {
        // Every row handed in counts as live, so entries that point to it are never called
        // dangling.
        live_.insert(rowKey(id));
        if (values == nullptr) {
            // A row that failed to decode gets no expected entry, and its entries are skipped
            // later instead of reported, as the row has its own fault.
            undecodable_.insert(rowKey(id));
            return;
        }
        // An index that ignores nulls should hold no entry for a row whose indexed columns are all
        // NULL.
        if ((index_.flags & kIndexIgnoreNulls) != 0 &&
            isAllNullKey(index_.columns, def_.columns, *values)) {
            unindexed_.insert(rowKey(id));
            return;
        }
        // Recorded even when keys are refused, for compareRowsOnly.
        expectedRows_.push_back(id);
        if (!keysRefused_.isOk()) return;
        auto key = buildIndexKey(state_.version(), realIndexName(def_, realNumber_), index_.columns,
                                 def_.columns, *values);
        if (!key) {
            // The first key that cannot be built stops key building for all later rows; finish
            // then falls back to compareRowsOnly and shows this status in its note.
            keysRefused_ = key.status();
            return;
        }
        expected_.add(*key, id, hasNullPart(*values));
    }

    void finish() {
        if (!table_.indexMapRead[realNumber_]) return;  // reported with the map
        walkTree();
        // A damaged tree leaves its entry list incomplete, so comparing it with the rows would
        // only add false faults.
        if (treeBroken_) {
            state_.report.addNote(IssueArea::IndexEntry,
                                  label_ +
                                      ": entries not compared with the rows, as its tree "
                                      "is damaged");
            return;
        }
        ++state_.report.coverage().indexes;
        state_.report.coverage().indexEntries += actual_.size();
        // These use leaves_ and visited_ as filled by walkTree, and checkUnique relies on
        // expected_ having been sorted by compareEntries, so this order must hold.
        checkLeafLinks();
        checkMapPagesInTree();
        if (keysRefused_.isOk()) {
            compareEntries();
            checkUnique();
        } else {
            state_.report.addNote(IssueArea::IndexEntry,
                                  label_ + ": keys not verified (" + keysRefused_.message() +
                                      "); only one entry per row is checked");
            compareRowsOnly();
        }
        // Runs on both branches, as it needs only the number of entries the tree held.
        checkCounter();
    }

  private:
    // A leaf in the order the walk met it, with the neighbours its own page names.
    struct Leaf {
        uint32_t page;
        uint32_t prev;
        uint32_t next;
    };

    // Text keys follow the database's sort order; only General is built.
    Status checkSortOrder() const {
        const DatabaseHeader& header = state_.db.header;
        // General means the General sort order with sort version 0; Jet 3 ignores the version.
        // Otherwise only indexes with a Text key column are refused.
        const bool general = header.sortOrder == kGeneralSortOrder &&
                             (state_.version() == JetVersion::Jet3 || header.sortVersion == 0);
        if (general) return Status::ok();
        for (const IndexColumn& key : index_.columns) {
            for (const Column& column : def_.columns) {
                if (column.number == key.columnNumber && column.type == ColumnType::Text) {
                    return Status::notSupported("the database sorts text in order " +
                                                std::to_string(header.sortOrder) + " version " +
                                                std::to_string(header.sortVersion) +
                                                ", only General is built");
                }
            }
        }
        return Status::ok();
    }

    // Finds each key column in def_.columns by number and reads the value at the same position, so
    // `values` must follow the order of def_.columns. Boolean columns never count as a NULL part.
    bool hasNullPart(const std::vector<Value>& values) const {
        for (const IndexColumn& key : index_.columns) {
            for (size_t i = 0; i < def_.columns.size(); ++i) {
                if (def_.columns[i].number == key.columnNumber &&
                    def_.columns[i].type != ColumnType::Boolean && isNull(values[i])) {
                    return true;
                }
            }
        }
        return false;
    }

    void fault(IssueArea area, std::string text) { state_.report.addFault(area, std::move(text)); }

    // A tree fault after which the walk goes on.
    void treeFault(uint32_t page, const std::string& what) {
        fault(IssueArea::IndexTree, label_ + ", page " + std::to_string(page) + ": " + what);
    }

    // A fault that stops the walk; treeBroken_ also keeps finish from comparing entries.
    void broken(uint32_t page, const std::string& what) {
        treeFault(page, what);
        treeBroken_ = true;
    }

    void walkTree() {
        // Root 0, or a root at or beyond the page count, is refused before any read.
        if (index_.rootPage == 0 || index_.rootPage >= state_.pageCount()) {
            fault(IssueArea::IndexTree, label_ + ": its root page " +
                                            std::to_string(index_.rootPage) +
                                            " lies outside the file");
            treeBroken_ = true;
            return;
        }
        (void)walk(index_.rootPage, 0);
    }

    // Walks the subtree at `number`; returns its last leaf entry (as leaf
    // bytes), or nullopt when it has none or the walk broke off.
    std::optional<std::vector<uint8_t>> walk(uint32_t number, int depth) {
        // Once broken, every pending call returns at once, so the recursion unwinds without adding
        // faults.
        if (treeBroken_) return std::nullopt;
        // Depth is 0 at the root; a chain longer than kMaxIndexTreeDepth is refused, which also
        // bounds the recursion on any file.
        if (depth > kMaxIndexTreeDepth) {
            broken(number, "the tree is deeper than any real index");
            return std::nullopt;
        }
        if (number == 0 || number >= state_.pageCount()) {
            broken(number, "a child pointer leads outside the file");
            return std::nullopt;
        }
        // visited_ also serves checkMapPagesInTree, which reports map pages the walk never
        // reached.
        if (!visited_.insert(number).second) {
            broken(number, "the page is reached twice (the tree has a loop)");
            return std::nullopt;
        }
        // A page missing from the index's map, or claimed by another use or owner, is a fault but
        // does not stop the walk.
        if (!state_.ledger.isUsedBy(number, PageUse::IndexPage, owner_)) {
            treeFault(number, "the page is in the tree but not in the index's page map");
        }
        auto page = state_.db.pages.page(number);
        if (!page) {
            state_.report.addFault(IssueArea::IndexTree, label_, page.status());
            treeBroken_ = true;
            return std::nullopt;
        }
        auto parsed = parseIndexPage(state_.version(), number, (*page)->bytes());
        if (!parsed) {
            state_.report.addFault(IssueArea::IndexTree, label_, parsed.status());
            treeBroken_ = true;
            return std::nullopt;
        }
        // Only reported; the page is still walked.
        if (parsed->tdefPage != table_.tdefPage) {
            treeFault(number, "the page names table definition " +
                                  std::to_string(parsed->tdefPage) + ", not " +
                                  std::to_string(table_.tdefPage));
        }
        checkFreeSpace(number, (*page)->bytes());
        if (parsed->kind == IndexPageKind::Leaf) return walkLeaf(number, *parsed);
        return walkIntermediate(number, *parsed, depth);
    }

    std::optional<std::vector<uint8_t>> walkLeaf(uint32_t number, const IndexPage& page) {
        // A tail pointer on a leaf is reported but otherwise ignored.
        if (page.tailPage != 0) treeFault(number, "a leaf page with a tail pointer");
        // The walk is depth first, through the children in entry order and then the tail, so
        // leaves_ fills from left to right.
        leaves_.push_back({number, page.prevPage, page.nextPage});
        for (const IndexEntry& e : page.entries) {
            std::vector<uint8_t> bytes = leafBytes(e);
            // last_ carries over from leaf to leaf, so the order is checked across the whole tree,
            // not only within a page. Equal entries also count as out of order, and only the first
            // case is reported.
            if (last_ && EntryList::compareBytes(*last_, bytes) >= 0 && !orderReported_) {
                treeFault(number, "entries are out of order (" + hexOf(bytes) + " comes after " +
                                      hexOf(*last_) + ")");
                orderReported_ = true;
            }
            // Collected even when out of order; compareEntries sorts both lists anyway.
            actual_.add(e.key, e.row);
            last_ = std::move(bytes);
        }
        // An empty leaf gives its parent nothing to match, so the parent's entry for it is
        // reported.
        if (page.entries.empty()) return std::nullopt;
        return leafBytes(page.entries.back());
    }

    std::optional<std::vector<uint8_t>> walkIntermediate(uint32_t number, const IndexPage& page,
                                                         int depth) {
        // A page with entries and no tail, or with a tail and no entries, is accepted.
        if (page.entries.empty() && page.tailPage == 0) {
            broken(number, "an intermediate page without children");
            return std::nullopt;
        }
        // Only at the root are an intermediate page's links tested here.
        if (depth == 0 && (page.prevPage != 0 || page.nextPage != 0)) {
            treeFault(number, "the root page links to neighbours (previous " +
                                  std::to_string(page.prevPage) + ", next " +
                                  std::to_string(page.nextPage) + ")");
        }
        std::optional<std::vector<uint8_t>> last;
        for (const IndexEntry& e : page.entries) {
            // The child's subtree must end with this entry's bytes: an entry 41 00 00 07 01 needs
            // that subtree's last leaf entry to be key 41 for page 7, slot 1.
            auto childLast = walk(e.childPage, depth + 1);
            // Stop before comparing, as a broken walk returns nullopt.
            if (treeBroken_) return std::nullopt;
            std::vector<uint8_t> bytes = leafBytes(e);
            if (!childLast || *childLast != bytes) {
                treeFault(number, "its entry for child page " + std::to_string(e.childPage) + " (" +
                                      hexOf(bytes) + ") is not that child's last entry (" +
                                      (childLast ? hexOf(*childLast) : "none") + ")");
            }
            last = std::move(bytes);
        }
        // The tail child has no entry on this page; its last entry becomes this subtree's last,
        // which the parent compares. An empty tail makes it nullopt.
        if (page.tailPage != 0) last = walk(page.tailPage, depth + 1);
        return last;
    }

    void checkFreeSpace(uint32_t number, std::span<const uint8_t> bytes) {
        const size_t maskOffset =
            state_.version() == JetVersion::Jet3 ? kJet3EntryMaskOffset : kJet4EntryMaskOffset;
        // The entries fill the last indexEntrySpace bytes of the page, and the mask's bit
        // positions count bytes of that area.
        const size_t entriesOffset = bytes.size() - indexEntrySpace(state_.version());
        size_t end = 0;
        // Scans the mask bytes from the last one down to maskOffset and takes the highest set bit
        // of the first non-zero byte as the entries' end: byte 0x09 at maskOffset + 2 gives end =
        // 2 * 8 + 3 = 19.
        for (size_t at = entriesOffset; at-- > maskOffset;) {
            if (bytes[at] == 0) continue;
            unsigned top = 7;
            while ((bytes[at] & (1u << top)) == 0) --top;
            end = (at - maskOffset) * 8 + top;
            break;
        }
        // With end 19 the free space is indexEntrySpace - 19 bytes; an all-zero mask leaves the
        // whole entry area free.
        const size_t expected = bytes.size() - entriesOffset - end;
        const size_t stored = loadU16(bytes, kIndexFreeSpaceOffset);
        if (stored != expected) {
            treeFault(number, "its free space says " + std::to_string(stored) +
                                  " bytes, its entries leave " + std::to_string(expected));
        }
    }

    void checkLeafLinks() {
        auto name = [](uint32_t page) {
            return page == 0 ? std::string("none") : "page " + std::to_string(page);
        };
        // Each leaf must link back to the leaf met before it and on to the one after, with 0 at
        // both ends: for leaves 10, 12, 15, page 12 links back to 10 and on to 15, and page 10
        // links back to 0.
        for (size_t i = 0; i < leaves_.size(); ++i) {
            const uint32_t before = i > 0 ? leaves_[i - 1].page : 0;
            const uint32_t after = i + 1 < leaves_.size() ? leaves_[i + 1].page : 0;
            if (leaves_[i].prev != before) {
                treeFault(leaves_[i].page, "the leaf links back to " + name(leaves_[i].prev) +
                                               ", but the leaf before it is " + name(before));
            }
            if (leaves_[i].next != after) {
                treeFault(leaves_[i].page, "the leaf links on to " + name(leaves_[i].next) +
                                               ", but the leaf after it is " + name(after));
            }
        }
    }

    void checkMapPagesInTree() {
        std::vector<uint32_t> stray;
        // Only this owner's pages that the ledger records as index pages are considered.
        for (uint32_t number : state_.ledger.pagesOf(owner_)) {
            if (state_.ledger.use(number) == PageUse::IndexPage && visited_.count(number) == 0) {
                stray.push_back(number);
            }
        }
        for (uint32_t number : stray) {
            treeFault(number, "the page is in the index's page map but not in its tree");
        }
    }

    std::string rowName(RowId id) const { return rowLabel(id.page, id.slot); }

    void compareEntries() {
        // Sorted by entry bytes, both lists split in one merge pass into entries only the rows
        // expect (missing) and entries only the tree has (extra).
        expected_.sort();
        actual_.sort();
        std::vector<const EntryList::Item*> missing;
        std::vector<const EntryList::Item*> extra;
        const auto& want = expected_.items();
        const auto& have = actual_.items();
        size_t i = 0;
        size_t j = 0;
        while (i < want.size() || j < have.size()) {
            // When one list is used up, every remaining item of the other is missing or extra.
            int order = i == want.size()   ? 1
                        : j == have.size() ? -1
                                           : EntryList::compareBytes(expected_.entry(want[i]),
                                                                     actual_.entry(have[j]));
            if (order == 0) {
                ++i;
                ++j;
            } else if (order < 0) {
                missing.push_back(&want[i++]);
            } else {
                extra.push_back(&have[j++]);
            }
        }
        // Entries include their row, so a row whose entry has the wrong key shows up once in
        // missing and once in extra; this map pairs them by row.
        std::unordered_map<uint64_t, const EntryList::Item*> missingByRow;
        for (const auto* item : missing) missingByRow.emplace(rowKey(item->row), item);

        for (const auto* item : extra) {
            const uint64_t row = rowKey(item->row);
            const std::string entry = label_ + ": the entry for " + rowName(item->row);
            // Pairing gives one mismatch fault instead of a missing and an extra one; erasing the
            // row keeps the loop below from reporting it again.
            if (auto found = missingByRow.find(row); found != missingByRow.end()) {
                fault(IssueArea::IndexEntry, entry + " has key " + hexOf(actual_.key(*item)) +
                                                 ", but the row's values give " +
                                                 hexOf(expected_.key(*found->second)));
                missingByRow.erase(found);
            } else if (undecodable_.count(row) != 0) {
                continue;  // the row's own fault is reported
            } else if (unindexed_.count(row) != 0) {
                fault(IssueArea::IndexEntry,
                      entry +
                          " should not exist: the row's key is all NULL and the index "
                          "ignores nulls");
            } else if (live_.count(row) != 0) {
                // The row's expected entry was already matched, so this one is a second entry for
                // it.
                fault(IssueArea::IndexEntry,
                      entry + " is there twice (key " + hexOf(actual_.key(*item)) + ")");
            } else {
                // No row with this page and slot was handed to addRow.
                fault(IssueArea::IndexEntry, entry + " (key " + hexOf(actual_.key(*item)) +
                                                 ") points to no live row of the table");
            }
        }
        for (const auto* item : missing) {
            // Only rows still in the map had no tree entry paired with them.
            if (missingByRow.count(rowKey(item->row)) == 0) continue;  // reported as a mismatch
            fault(IssueArea::IndexEntry, table_.label() + ", " + rowName(item->row) +
                                             ": the row has no entry in " + label_ +
                                             " (its key is " + hexOf(expected_.key(*item)) + ")");
        }
    }

    // Without keys: every row that should have an entry has exactly one,
    // and no entry points elsewhere.
    void compareRowsOnly() {
        std::unordered_map<uint64_t, uint32_t> entriesOf;
        // Counted by row, so duplicates of one row show as a count above one.
        for (const auto& item : actual_.items()) ++entriesOf[rowKey(item.row)];
        // Undecodable and unindexed rows are not in expectedRows_, so they need no entry.
        for (const RowId& id : expectedRows_) {
            auto found = entriesOf.find(rowKey(id));
            const uint32_t count = found == entriesOf.end() ? 0 : found->second;
            if (count == 1) continue;
            fault(IssueArea::IndexEntry, table_.label() + ", " + rowName(id) + ": the row has " +
                                             std::to_string(count) + " entries in " + label_ +
                                             ", not one");
        }
        for (const auto& item : actual_.items()) {
            const uint64_t row = rowKey(item.row);
            if (undecodable_.count(row) != 0) continue;
            if (unindexed_.count(row) != 0) {
                fault(IssueArea::IndexEntry,
                      label_ + ": the entry for " + rowName(item.row) +
                          " should not exist: the row's key is all NULL and the index ignores "
                          "nulls");
            } else if (live_.count(row) == 0) {
                fault(IssueArea::IndexEntry, label_ + ": the entry for " + rowName(item.row) +
                                                 " points to no live row of the table");
            }
        }
    }

    // Judged on key bytes, as Access does. Keys with a NULL part never clash.
    void checkUnique() {
        if ((index_.flags & kIndexUnique) == 0) return;
        const auto& items = expected_.items();
        // expected_ was sorted by compareEntries, which runs first, so equal keys are adjacent;
        // three rows with one key give two faults, for the first and second and for the second and
        // third.
        for (size_t i = 1; i < items.size(); ++i) {
            const auto& a = items[i - 1];
            const auto& b = items[i];
            if (a.hasNullPart || b.hasNullPart) continue;
            auto keyA = expected_.key(a);
            auto keyB = expected_.key(b);
            // The lengths take part, so keys 41 and 41 00 differ.
            if (!std::equal(keyA.begin(), keyA.end(), keyB.begin(), keyB.end())) continue;
            fault(IssueArea::IndexEntry, label_ + " is unique, but " + rowName(a.row) + " and " +
                                             rowName(b.row) + " have the same key " + hexOf(keyA));
        }
    }

    // The definition keeps a count per real index; Access itself lets it
    // drift from the entries, so differences are only counted, for one note.
    void checkCounter() {
        const TableDefinition& definition = *table_.definition;
        // The counter is read from the first definition page, so a definition without pages has
        // nothing to read.
        if (definition.pages.empty()) return;
        const Format& format = state_.format();
        const size_t at = format.tdefVariablePartOffset +
                          realNumber_ * format.realIndexCounterSize + kRealIndexCountOffset;
        // A counter past the page end, or a page that cannot be read, is skipped without a fault.
        if (at + 4 > format.pageSize) return;
        auto page = state_.db.pages.page(definition.pages.front());
        if (!page) return;
        const uint32_t counted = loadU32((*page)->bytes(), at);
        // Gathered across indexes for one note instead of a fault per index.
        if (counted != actual_.size()) ++state_.looseIndexCounters;
    }

    CheckState& state_;
    const CheckedTable& table_;
    const TableDef& def_;
    const RealIndex& index_;
    size_t realNumber_;
    OwnerId owner_;
    std::string label_;
    Status keysRefused_;

    // All row sets are keyed by rowKey; live_ holds every row handed in, undecodable_ those
    // without values.
    std::unordered_set<uint64_t> live_;
    std::unordered_set<uint64_t> undecodable_;
    std::unordered_set<uint64_t> unindexed_;  // all-NULL keys of an index that ignores nulls
    // Rows that need exactly one entry, whether or not their keys were built.
    std::vector<RowId> expectedRows_;
    // expected_ comes from the row values, actual_ from the tree's leaves.
    EntryList expected_;
    EntryList actual_;

    bool treeBroken_ = false;
    // Limits the out-of-order fault to one per index.
    bool orderReported_ = false;
    std::unordered_set<uint32_t> visited_;
    std::vector<Leaf> leaves_;
    // The last leaf entry seen so far, across all leaves.
    std::optional<std::vector<uint8_t>> last_;
};

IndexChecker::IndexChecker(CheckState& state, size_t tableIndex, size_t realNumber)
    : impl_(std::make_unique<Impl>(state, tableIndex, realNumber)) {}
IndexChecker::~IndexChecker() = default;
// Move only; assignment is deleted in the header.
IndexChecker::IndexChecker(IndexChecker&&) noexcept = default;

void IndexChecker::addRow(RowId id, const std::vector<Value>* values) {
    impl_->addRow(id, values);
}

void IndexChecker::finish() {
    impl_->finish();
}

}  // namespace jet
