/*
 * Walks one table's rows in storage order over its owned-pages usage map, and reads a row's bytes
 * by RowId. first, last, next and previous all come down to two searches. firstOnOrAfter scans
 * forward from a page and slot; lastOnOrBefore scans backward. Each asks the map for the next
 * listed page and looks on it for a Normal row or an overflow header. tablePage keeps the last
 * data page so a slot-by-slot walk reuses it, and turns pages that are not this table's data pages
 * into null, which the searches pass over. read follows overflow headers to the real row, and
 * forEachRow strings open, first, read, split and next together.
 */
#include "jet/tables/table_rows.h"

#include <algorithm>
#include <string>

#include "jet/util/byte_order.h"

namespace jet {
namespace {

// An overflow header points at the real row; Access never chains them, so a
// longer chain is damage (and must not be followed forever).
constexpr int kMaxOverflowHops = 4;
// Means no upper slot bound; lastOnOrBefore clamps it to the page's last slot.
constexpr int64_t kLastSlot = INT64_MAX;
// A map that lists no page, so a table without a map runs through the same UsageMap code.
constexpr uint8_t kEmptyInlineMap[] = {kUsageMapInline, 0, 0, 0, 0};

// Overflow targets and deleted rows are never listed; a target is reached only through its header.
bool isListed(RowKind kind) {
    return kind == RowKind::Normal || kind == RowKind::OverflowHeader;
}

std::string rowName(uint32_t page, uint32_t slot) {
    return "page " + std::to_string(page) + ", row " + std::to_string(slot);
}

}  // namespace

Result<TableRows> TableRows::open(DatabaseContext& context, const TableDefinition& table) {
    // A table that was never given a page map has no pages.
    auto map = table.ownedPages.isNull()
                   ? UsageMap::fromRow(context.pages, *context.format, kEmptyInlineMap)
                   : UsageMap::load(context.pages, *context.format, table.ownedPages);
    if (!map) return map.status().withContext("the table's page map");
    return TableRows(context, table.def.tdefPage, std::move(*map));
}

// Reuses the cached page only while the cache's epoch is unchanged, that is, while no page has
// been forgotten since it was taken.
Result<const DataPage*> TableRows::tablePage(uint32_t number) {
    PageCache& pages = context_->pages;
    if (lastPage_ && lastPage_->number() == number && lastEpoch_ == pages.epoch()) {
        return &*lastPage_;
    }
    // Cleared first, so a failed fetch leaves no page cached under a stale number.
    lastPage_.reset();
    JET_ASSIGN(PageRef page, pages.page(number));
    // Anything that is not a data page, is too short to hold the owner field, or belongs to
    // another definition gives null rather than an error. The searches then step past a page the
    // map lists but the table no longer owns.
    if (page->type() != static_cast<uint8_t>(PageType::Data) ||
        page->size() < kDataOwnerOffset + 4 ||
        loadU32(page->bytes(), kDataOwnerOffset) != tdefPage_) {
        return static_cast<const DataPage*>(nullptr);
    }
    JET_ASSIGN(DataPage dataPage, DataPage::open(*context_->format, std::move(page)));
    lastPage_ = std::move(dataPage);
    lastEpoch_ = pages.epoch();
    return &*lastPage_;
}

// The starting slot applies only on the starting page; every later page is scanned from slot 0.
Result<std::optional<RowId>> TableRows::firstOnOrAfter(uint32_t page, uint32_t slot) {
    uint32_t from = page;
    while (true) {
        JET_ASSIGN(auto found, map_.nextFrom(from));
        if (!found) return std::optional<RowId>();
        uint32_t firstSlot = *found == page ? slot : 0;
        JET_ASSIGN(auto dataPage, tablePage(*found));
        if (dataPage) {
            for (uint32_t s = firstSlot; s < dataPage->rowCount(); ++s) {
                if (isListed(dataPage->rowKind(s))) {
                    return std::optional<RowId>(RowId{*found, static_cast<uint8_t>(s)});
                }
            }
        }
        // Stops at the last page number instead of letting from + 1 wrap to 0 and scan again.
        if (*found == UINT32_MAX) return std::optional<RowId>();
        from = *found + 1;
    }
}

// A start at UINT32_MAX uses the cached lastListedPage instead of a fresh backward search of the
// map.
Result<std::optional<RowId>> TableRows::lastOnOrBefore(uint32_t page, int64_t slot) {
    uint32_t from = page;
    while (true) {
        JET_ASSIGN(auto found, from == UINT32_MAX ? lastListedPage() : map_.previousFrom(from));
        if (!found) return std::optional<RowId>();
        int64_t lastSlot = *found == page ? slot : kLastSlot;
        JET_ASSIGN(auto dataPage, tablePage(*found));
        if (dataPage && dataPage->rowCount() > 0) {
            // Clamps kLastSlot, or a slot past the page's end, to its last row. Example: a page of
            // 5 rows starts at slot 4.
            int64_t s = std::min<int64_t>(lastSlot, int64_t{dataPage->rowCount()} - 1);
            for (; s >= 0; --s) {
                if (isListed(dataPage->rowKind(static_cast<uint32_t>(s)))) {
                    return std::optional<RowId>(RowId{*found, static_cast<uint8_t>(s)});
                }
            }
        }
        // Page 0 has no page before it; from - 1 would wrap.
        if (*found == 0) return std::optional<RowId>();
        from = *found - 1;
    }
}

// The outer optional marks that the search has run, the inner one its answer. A table with no page
// is searched for only once.
Result<std::optional<uint32_t>> TableRows::lastListedPage() {
    if (!lastListed_) {
        JET_ASSIGN(auto found, map_.previousFrom(UINT32_MAX));
        lastListed_ = found;
    }
    return *lastListed_;
}

Result<std::optional<RowId>> TableRows::first() {
    return firstOnOrAfter(0, 0);
}

Result<std::optional<RowId>> TableRows::last() {
    return lastOnOrBefore(UINT32_MAX, kLastSlot);
}

// The slot is widened before adding 1, so slot 255 becomes 256 instead of wrapping to 0, and the
// search goes on past it.
Result<std::optional<RowId>> TableRows::next(RowId after) {
    return firstOnOrAfter(after.page, uint32_t{after.slot} + 1);
}

// At slot 0 the search moves to the previous page's last slot; at page 0, slot 0 nothing comes
// before.
Result<std::optional<RowId>> TableRows::previous(RowId before) {
    if (before.slot > 0) return lastOnOrBefore(before.page, int64_t{before.slot} - 1);
    if (before.page == 0) return std::optional<RowId>();
    return lastOnOrBefore(before.page - 1, kLastSlot);
}

// Follows at most kMaxOverflowHops pointers, so up to five pages are looked at. The returned image
// holds its page, which keeps the span valid.
Result<RowImage> TableRows::read(RowId id) {
    uint32_t page = id.page;
    uint32_t slot = id.slot;
    for (int hop = 0; hop <= kMaxOverflowHops; ++hop) {
        JET_ASSIGN(auto dataPage, tablePage(page));
        if (!dataPage) {
            return Status::corruption(rowName(page, slot) +
                                      ": the page is not a data page of this table");
        }
        auto row = dataPage->row(slot);
        if (!row) return row.status();
        switch (row->kind) {
            case RowKind::Normal:
            case RowKind::OverflowTarget:
                return RowImage{dataPage->page(), row->bytes};
            case RowKind::Deleted:
                return Status::corruption(rowName(page, slot) +
                                          ": an overflow pointer leads to a deleted row");
            case RowKind::OverflowHeader:
                break;
        }
        // An overflow header's first 4 bytes hold the RowId of the row it points to.
        if (row->bytes.size() < 4) {
            return Status::corruption(rowName(page, slot) +
                                      ": the overflow row is too short to hold its pointer");
        }
        RowId target = RowId::fromU32(loadU32(row->bytes, 0));
        page = target.page;
        slot = target.slot;
    }
    return Status::corruption(rowName(id.page, id.slot) +
                              ": overflow pointers form a chain of more than " +
                              std::to_string(kMaxOverflowHops) + " rows");
}

// Each row is read and split before visit sees it. The next row is searched from the id just
// visited, so the walk runs in the same order as TableRows::next.
Status forEachRow(DatabaseContext& context, const TableDefinition& table, const RowDecoder& decoder,
                  const std::string& where,
                  const std::function<Status(const std::vector<RawField>&)>& visit) {
    auto rows = TableRows::open(context, table);
    if (!rows) return rows.status().withContext(where);
    auto row = rows->first();
    while (true) {
        if (!row) return row.status().withContext(where);
        // An empty optional from first or next means the table has no more rows: success.
        if (!*row) return Status::ok();
        RowId id = **row;
        auto image = rows->read(id);
        if (!image) return image.status().withContext(where);
        auto fields = decoder.split(image->bytes);
        if (!fields) return fields.status().withContext(where);
        JET_TRY(visit(*fields));
        row = rows->next(id);
    }
}

}  // namespace jet
