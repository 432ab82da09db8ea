/*
 * Books into the ledger every page that the header, page 1, each table's definition chain, page
 * maps, index maps and long-value maps name, and checks each page's type byte and owner field
 * against the use its map implies. Second users are reported through the ledger's claim, which
 * keeps a page's first user. readGlobalMap yields the free and covered bits, and bookTablePages
 * books one table at a time. Because checkPageAccounting and checkDataPageLayouts read the
 * finished ledger, they give full answers only after all booking is done. Faults and notes go to
 * state.report.
 */
#include "jet/check/integrity_check_pages.h"

#include <algorithm>
#include <map>

#include "jet/pages/data_page.h"
#include "jet/pages/format.h"
#include "jet/pages/usage_map.h"
#include "jet/util/byte_order.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

// Jet 3 / Jet 4 data pages keep their free space here.
constexpr size_t kFreeSpaceOffset = 2;
// Index pages name their table's definition page here.
constexpr size_t kIndexTdefOffset = 4;
// Caps the runs pageList prints, not the page numbers: a run such as 7-9 counts once.
constexpr size_t kMaxListedPages = 40;

// True for a data page whose owner field matches `owner`, which callers pass as a table's
// definition page, kLvalOwner for long-value pages, or 1 for page 1. Pages shorter than 8 bytes
// never match.
bool isDataPageOf(std::span<const uint8_t> bytes, uint32_t owner) {
    return bytes.size() >= 8 && bytes[0] == static_cast<uint8_t>(PageType::Data) &&
           loadU32(bytes, kDataOwnerOffset) == owner;
}

// True for an index node or leaf page whose field at byte 4 names `tdefPage`. Pages of another
// table's indexes fail this test, so a map listing them gets a fault instead of a claim.
bool isIndexPageOf(std::span<const uint8_t> bytes, uint32_t tdefPage) {
    return bytes.size() >= 8 &&
           (bytes[0] == static_cast<uint8_t>(PageType::IndexNode) ||
            bytes[0] == static_cast<uint8_t>(PageType::IndexLeaf)) &&
           loadU32(bytes, kIndexTdefOffset) == tdefPage;
}

// Books `page` and reports a second user.
void claim(CheckState& state, uint32_t page, PageUse use, OwnerId owner) {
    // An empty string means the claim agrees with what is already booked, including a repeat of
    // the same use by the same owner.
    std::string conflict = state.ledger.claim(page, use, owner);
    if (!conflict.empty()) state.report.addFault(IssueArea::PageOwner, conflict);
}

// Books the pages a map lists for `owner` as `use` when `fits` says the
// page is of the right kind; reports the others.
template <typename Fits>
void bookMapPages(CheckState& state, const std::vector<uint32_t>& pages, PageUse use, OwnerId owner,
                  const std::string& mapName, const char* expected, Fits fits) {
    // A page that cannot be read or has the wrong kind is reported and left unbooked, so a later
    // ledger check sees it as used by nobody.
    for (uint32_t number : pages) {
        auto page = state.db.pages.page(number);
        if (!page) {
            state.report.addFault(IssueArea::PageOwner, mapName, page.status());
            continue;
        }
        if (!fits((*page)->bytes())) {
            state.report.addFault(IssueArea::PageOwner, "page " + std::to_string(number) +
                                                            " is in " + mapName + " but is " +
                                                            describePage((*page)->bytes()) +
                                                            ", not " + expected);
            continue;
        }
        claim(state, number, use, owner);
    }
}

// Every page of `subset` must be booked as `use` by `owner`.
void checkSubset(CheckState& state, const std::vector<uint32_t>& subset, PageUse use, OwnerId owner,
                 const std::string& subsetName, const std::string& ownedName) {
    // Gathers every stray page so that one message lists them all, instead of one fault per page.
    std::vector<uint32_t> outside;
    for (uint32_t number : subset) {
        // This depends on the owned map having been booked already: a free map read before its
        // owned map would flag every page.
        if (!state.ledger.isUsedBy(number, use, owner)) outside.push_back(number);
    }
    if (!outside.empty()) {
        state.report.addFault(IssueArea::PageMap, subsetName + " lists page(s) " +
                                                      pageList(outside) + " that " + ownedName +
                                                      " does not own");
    }
}

// Adds one ledger owner per real index and pushes matching entries onto table.indexOwners and
// table.indexMapRead, so entry r of each belongs to real index r even when the map is missing or
// unreadable.
void bookIndexPages(CheckState& state, CheckedTable& table) {
    const TableDefinition& definition = *table.definition;
    for (size_t r = 0; r < definition.realIndexes.size(); ++r) {
        const RealIndex& index = definition.realIndexes[r];
        std::string label =
            "index " + quoted(realIndexName(definition.def, r)) + " of " + table.label();
        OwnerId owner = state.ledger.addOwner(label);
        table.indexOwners.push_back(owner);
        table.indexMapRead.push_back(false);
        if (index.usageMap.isNull()) {
            state.report.addFault(IssueArea::PageMap, label + " has no page map");
            continue;
        }
        std::string mapName = "the page map of " + label;
        auto pages = readMapPages(state, index.usageMap, owner, mapName);
        if (!pages) continue;
        // Set only once the map's row and bitmap pages have been read; a page of the wrong kind
        // inside the map does not clear it.
        table.indexMapRead.back() = true;
        bookMapPages(state, *pages, PageUse::IndexPage, owner, mapName,
                     "an index page of this table",
                     [&](std::span<const uint8_t> b) { return isIndexPageOf(b, table.tdefPage); });
    }
}

// Gives each long-value column that has maps its own owner and books its LVAL pages. The
// free-space map must be a subset of those pages, so it is checked after they are booked.
void bookLongValuePages(CheckState& state, CheckedTable& table) {
    const TableDefinition& definition = *table.definition;
    for (const LongValueMaps& maps : definition.longValueMaps) {
        const Column* column = nullptr;
        // Takes the last column with a matching number; the label falls back to the bare number
        // when none matches.
        for (const Column& c : definition.def.columns) {
            if (c.number == maps.columnNumber) column = &c;
        }
        std::string label =
            column ? "column " + quoted(column->name) + " of " + table.label()
                   : "column number " + std::to_string(maps.columnNumber) + " of " + table.label();
        // This is only reported: the maps are still read and booked, so their pages count as used.
        if (column == nullptr || !column->isLongValue()) {
            state.report.addFault(IssueArea::PageMap, "the definition of " + table.label() +
                                                          " keeps a long-value map for " + label +
                                                          ", which is no memo or OLE column");
        }
        // A second map for the same column is reported and skipped, leaving the first map's owner
        // and pages in place.
        if (table.lvalOwners.count(maps.columnNumber) != 0) {
            state.report.addFault(IssueArea::PageMap, label + " has more than one long-value map");
            continue;
        }
        OwnerId owner = state.ledger.addOwner(label);
        table.lvalOwners[maps.columnNumber] = owner;
        // With no owned map there are no LVAL pages to compare, so the free map is not read
        // either.
        if (maps.ownedPages.isNull()) continue;
        std::string mapName = "the long-value map of " + label;
        auto pages = readMapPages(state, maps.ownedPages, owner, mapName);
        if (!pages) continue;
        bookMapPages(state, *pages, PageUse::LongValues, owner, mapName, "an LVAL page",
                     [](std::span<const uint8_t> b) { return isDataPageOf(b, kLvalOwner); });
        if (maps.freePages.isNull()) continue;
        std::string freeName = "the long-value free-space map of " + label;
        auto freePages = readMapPages(state, maps.freePages, owner, freeName);
        if (freePages) {
            checkSubset(state, *freePages, PageUse::LongValues, owner, freeName, mapName);
        }
    }
}

// The row of a map as stored, with the page that holds it.
struct MapRow {
    // The page the row sits on.
    PageRef page;
    // The row's bytes as returned by DataPage::row.
    std::span<const uint8_t> bytes;
};

// Finds and checks the row that stores a map, then books the row's page as MapRows under the one
// shared state.mapRowsOwner, so every map stored on a page shares it. The row must be a normal,
// non-empty row, which lets callers read byte 0 without a size check.
std::optional<MapRow> readMapRow(CheckState& state, RowId where, const std::string& mapName) {
    IntegrityReport& report = state.report;
    if (where.page >= state.pageCount()) {
        report.addFault(IssueArea::PageMap, mapName + ": its row is on page " +
                                                std::to_string(where.page) +
                                                ", beyond the end of the file");
        return std::nullopt;
    }
    auto page = state.db.pages.page(where.page);
    if (!page) {
        report.addFault(IssueArea::PageMap, mapName, page.status());
        return std::nullopt;
    }
    auto dataPage = DataPage::open(state.format(), *page);
    if (!dataPage) {
        report.addFault(IssueArea::PageMap, mapName + ": its row's page " +
                                                std::to_string(where.page) + " is " +
                                                describePage((*page)->bytes()));
        return std::nullopt;
    }
    // Owner 0 or 1 marks a page that holds map rows; a higher value names a table definition, so
    // the page belongs to a table. That is reported, yet the row is still read so the map can be
    // checked.
    if (dataPage->owner() > 1) {
        report.addFault(IssueArea::PageOwner, "page " + std::to_string(where.page) + " holds " +
                                                  mapName + " but is " +
                                                  describePage((*page)->bytes()));
    } else {
        claim(state, where.page, PageUse::MapRows, state.mapRowsOwner);
    }
    auto slot = dataPage->row(where.slot);
    if (!slot) {
        report.addFault(IssueArea::PageMap, mapName, slot.status());
        return std::nullopt;
    }
    if (slot->kind != RowKind::Normal || slot->bytes.empty()) {
        report.addFault(IssueArea::PageMap, mapName + ": its row (" +
                                                rowLabel(where.page, where.slot) +
                                                ") is deleted, moved or empty");
        return std::nullopt;
    }
    return MapRow{*page, slot->bytes};
}

// Books the bitmap pages of a reference map; false when one is unusable.
bool bookBitmapPages(CheckState& state, std::span<const uint8_t> row, OwnerId owner,
                     const std::string& mapName) {
    // Byte 0 of a reference row is its type; after it, each 4-byte field names one bitmap page,
    // and 0 means the entry has no page. Every bad entry is reported before the function returns
    // false.
    bool usable = true;
    for (size_t at = 1; at + 4 <= row.size(); at += 4) {
        uint32_t number = loadU32(row, at);
        if (number == 0) continue;
        std::string where = mapName + ": its bitmap page " + std::to_string(number);
        if (number >= state.pageCount()) {
            state.report.addFault(IssueArea::PageMap, where + " lies beyond the end of the file");
            usable = false;
            continue;
        }
        auto page = state.db.pages.page(number);
        if (!page) {
            state.report.addFault(IssueArea::PageMap, where, page.status());
            usable = false;
            continue;
        }
        // Only pages of the usage-bitmap type are claimed; any other page is reported and leaves
        // the map unusable.
        if ((*page)->type() != static_cast<uint8_t>(PageType::UsageBitmap)) {
            state.report.addFault(IssueArea::PageOwner,
                                  where + " is " + describePage((*page)->bytes()));
            usable = false;
            continue;
        }
        claim(state, number, PageUse::MapBitmap, owner);
    }
    return usable;
}

// Checks that the row location table of one booked page lists row starts that never rise from slot
// to slot and never fall inside the table. It then checks that the stored free space equals the
// gap between the table's end and the lowest row.
void checkRowTable(CheckState& state, uint32_t number, const std::string& whose) {
    auto page = state.db.pages.page(number);
    if (!page) {
        state.report.addFault(IssueArea::RowTable, "page " + std::to_string(number), page.status());
        return;
    }
    auto dataPage = DataPage::open(state.format(), *page);
    std::string where = "page " + std::to_string(number) + " (" + whose + ")";
    if (!dataPage) {
        state.report.addFault(IssueArea::RowTable, where, dataPage.status());
        return;
    }
    auto bytes = (*page)->bytes();
    const Format& format = state.format();
    const size_t count = dataPage->rowCount();
    const size_t tableEnd = format.dataRowTableOffset + 2 * count;
    // Starts at the page end, so the first row may begin anywhere up to pageSize. Later rows must
    // start at or below the row before, and an equal start is accepted.
    size_t previousStart = format.pageSize;
    for (size_t slot = 0; slot < count; ++slot) {
        // kRowOffsetMask strips the flag bits kept in the top of each entry, leaving the byte
        // offset.
        size_t start = loadU16(bytes, format.dataRowTableOffset + 2 * slot) & kRowOffsetMask;
        if (start > previousStart || start < tableEnd) {
            state.report.addFault(
                IssueArea::RowTable,
                where + ": row " + std::to_string(slot) + " starts at byte " +
                    std::to_string(start) +
                    (start < tableEnd ? ", inside the row location table"
                                      : ", past the start of the row before it (" +
                                            std::to_string(previousStart) + ")"));
            // The free space cannot be worked out from a broken table, so the free-space check is
            // skipped.
            return;
        }
        previousStart = start;
    }
    // The rows fill the page from its end down to the lowest row's start.
    const size_t expected = previousStart - tableEnd;
    // For example, a table ending at byte 20 whose lowest row starts at byte 3000 should store
    // 2980 here; with no rows, the whole span from the table's end to pageSize counts as free.
    const size_t stored = loadU16(bytes, kFreeSpaceOffset);
    if (stored != expected) {
        state.report.addFault(IssueArea::FreeSpace,
                              where + ": its free space says " + std::to_string(stored) +
                                  " bytes, its rows leave " + std::to_string(expected));
    }
}

// Pages the global map marks in use that nothing owns. Access leaves such
// pages behind (LVAL pages of old values, pages of dropped tables, zeroed
// pages), so they are a note; but a data page with live rows of a table
// that does not list it holds rows no reader sees, which is a fault.
void reportUnownedPages(CheckState& state, const std::vector<uint32_t>& pages) {
    // A std::map keeps the lost-row faults in ascending tdef-page order, and the kind counts in
    // alphabetical order for the breakdown.
    std::map<uint32_t, std::vector<uint32_t>> lostRows;  // by tdef page
    std::map<std::string, size_t> kinds;
    std::vector<uint32_t> leftBehind;
    for (uint32_t number : pages) {
        auto page = state.db.pages.page(number);
        if (!page) {
            state.report.addFault(IssueArea::PageOwner, "page " + std::to_string(number),
                                  page.status());
            continue;
        }
        auto dataPage = DataPage::open(state.format(), *page);
        // Only non-LVAL data pages whose owner field names a table can hide rows. Owner 0 or 1
        // marks a map-row page.
        if (dataPage && dataPage->owner() > 1 && !dataPage->isLval()) {
            bool live = false;
            // A page with no rows, or only deleted rows, has nothing live and falls through to the
            // note.
            for (uint32_t slot = 0; slot < dataPage->rowCount() && !live; ++slot) {
                live = dataPage->rowKind(slot) != RowKind::Deleted;
            }
            // Rows that point at a definition page no checked table has are left to the note,
            // since no table could read them.
            const bool known =
                std::any_of(state.tables.begin(), state.tables.end(),
                            [&](const CheckedTable& t) { return t.tdefPage == dataPage->owner(); });
            if (live && known) {
                lostRows[dataPage->owner()].push_back(number);
                continue;
            }
        }
        leftBehind.push_back(number);
        const uint8_t type = (*page)->type();
        // The order matters: type 0 counts as empty before anything else, and LVAL is tested
        // before the data type, because LVAL pages are data pages too.
        const char* kind = type == 0                                      ? "empty"
                           : dataPage && dataPage->isLval()               ? "LVAL"
                           : type == static_cast<uint8_t>(PageType::Data) ? "data"
                           : type == static_cast<uint8_t>(PageType::TableDefinition)
                               ? "table definition"
                           : type == static_cast<uint8_t>(PageType::IndexNode) ||
                                   type == static_cast<uint8_t>(PageType::IndexLeaf)
                               ? "index"
                               : "other";
        // For example, two LVAL pages and three data pages give the breakdown "2 LVAL, 3 data".
        ++kinds[kind];
    }
    for (const auto& [tdefPage, lost] : lostRows) {
        std::string table = "the table defined on page " + std::to_string(tdefPage);
        for (const CheckedTable& t : state.tables) {
            if (t.tdefPage == tdefPage) table = t.label();
        }
        state.report.addFault(IssueArea::PageOwner,
                              "page(s) " + pageList(lost) + " hold rows of " + table +
                                  " but are not in its page map, so no reader sees them");
    }
    if (leftBehind.empty()) return;
    std::string breakdown;
    for (const auto& [kind, count] : kinds) {
        if (!breakdown.empty()) breakdown += ", ";
        breakdown += std::to_string(count) + " " + kind;
    }
    state.report.addNote(IssueArea::PageOwner,
                         "page(s) " + pageList(leftBehind) + " (" + breakdown +
                             ") are marked in use by the global usage map but nothing owns them "
                             "(Access leaves such pages behind)");
}

}  // namespace

// Joins the names of all logical indexes that share real index `realNumber` with "/", in
// definition order. When none share it, the result is "#" plus the number, as in "#3".
std::string realIndexName(const TableDef& def, size_t realNumber) {
    std::string name;
    for (const Index& index : def.indexes) {
        if (index.realNumber != realNumber) continue;
        if (!name.empty()) name += "/";
        name += index.name;
    }
    return name.empty() ? "#" + std::to_string(realNumber) : name;
}

std::string describePage(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return "a short page";
    // Data pages and index pages both keep a table's definition page at byte 4; for data pages the
    // field may also be kLvalOwner, or 0 or 1 for map rows.
    const uint32_t field = loadU32(bytes, 4);
    switch (static_cast<PageType>(bytes[0])) {
        case PageType::Header:
            return "an empty page (type 0)";
        case PageType::Data:
            if (field == kLvalOwner) return "an LVAL page";
            if (field <= 1) return "a usage-map page";
            return "a data page of the table defined on page " + std::to_string(field);
        case PageType::TableDefinition:
            return "a table definition page";
        case PageType::IndexNode:
        case PageType::IndexLeaf:
            return "an index page of the table defined on page " + std::to_string(field);
        case PageType::UsageBitmap:
            return "a usage bitmap page";
    }
    // Any type byte outside the enum gets this generic text.
    return "a page of type " + std::to_string(bytes[0]);
}

// Runs are found only between neighbours, so input should be ascending. For example, {4, 7, 8, 9,
// 12} gives "4, 7-9, 12"; an unsorted list gives single numbers.
std::string pageList(const std::vector<uint32_t>& pages) {
    std::string out;
    size_t listed = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (listed == kMaxListedPages) {
            out += ", ...";
            break;
        }
        size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(pages[i]);
        if (j > i) out += "-" + std::to_string(pages[j]);
        ++listed;
        // Skips past the run; the loop's ++i then moves to the first page after it.
        i = j;
    }
    return out;
}

std::optional<std::vector<uint32_t>> readMapPages(CheckState& state, RowId where, OwnerId owner,
                                                  const std::string& mapName,
                                                  bool beyondEndIsFree) {
    auto row = readMapRow(state, where, mapName);
    if (!row) return std::nullopt;
    // Bitmap pages must be booked and found usable before UsageMap reads them; otherwise decoding
    // is not tried.
    if (row->bytes[0] == kUsageMapReference &&
        !bookBitmapPages(state, row->bytes, owner, mapName)) {
        return std::nullopt;
    }
    auto map = UsageMap::fromRow(state.db.pages, state.format(), row->bytes);
    if (!map) {
        state.report.addFault(IssueArea::PageMap, mapName, map.status());
        return std::nullopt;
    }
    std::vector<uint32_t> pages;
    uint32_t from = 0;
    while (true) {
        // Each step asks for the next listed page at or after `from`, and `from` then moves one
        // past it, so the result ascends with no repeats.
        auto next = map->nextFrom(from);
        if (!next) {
            state.report.addFault(IssueArea::PageMap, mapName, next.status());
            return std::nullopt;
        }
        // An empty optional means the map lists no more pages.
        if (!*next) break;
        if (**next >= state.pageCount()) {
            // For the global map, bits past the file end mean free pages, so the walk stops
            // without a fault.
            if (beyondEndIsFree) break;
            state.report.addFault(IssueArea::PageMap,
                                  mapName + " lists page " + std::to_string(**next) +
                                      ", beyond the end of the file (" +
                                      std::to_string(state.pageCount()) + " pages)");
            break;
        }
        pages.push_back(**next);
        from = **next + 1;
    }
    return pages;
}

GlobalMapView readGlobalMap(CheckState& state) {
    GlobalMapView view;
    const uint32_t pageCount = state.pageCount();
    // Page 0 gets its own owner before anything else, so a map that lists it runs into a conflict.
    claim(state, 0, PageUse::Header, state.ledger.addOwner("the database header"));
    if (pageCount < 2) {
        state.report.addFault(IssueArea::PageMap, "the file has no page 1 (global usage map)");
        return view;
    }
    OwnerId owner = state.ledger.addOwner("the global usage map");
    auto page1 = state.db.pages.page(1);
    if (!page1) {
        state.report.addFault(IssueArea::PageMap, "page 1", page1.status());
        return view;
    }
    // Page 1 must be a data page with owner field 1; otherwise none of its rows are read and the
    // view stays unreadable.
    if (!isDataPageOf((*page1)->bytes(), 1)) {
        state.report.addFault(
            IssueArea::PageOwner,
            "page 1 should hold the global usage map but is " + describePage((*page1)->bytes()));
        return view;
    }
    const std::string mapName = "the global usage map";
    // Both calls reach readMapRow for the same row, which books page 1 as MapRows under the same
    // owner twice; a repeated claim like this agrees with the ledger. The second call gives the
    // raw row for the coverage work below.
    auto freePages = readMapPages(state, RowId{1, 0}, owner, mapName, true);
    auto row = readMapRow(state, RowId{1, 0}, mapName);
    if (!freePages || !row) return view;

    view.readable = true;
    view.isReference = row->bytes[0] == kUsageMapReference;
    view.free.assign(pageCount, false);
    view.covered.assign(pageCount, false);
    // Pages the map lists are set in `free`, since the global map marks free pages.
    for (uint32_t number : *freePages) view.free[number] = true;
    // Marks pages [from, to) as covered and clips at the file's end. 64-bit bounds keep entry *
    // perPage from overflowing.
    auto cover = [&](uint64_t from, uint64_t to) {
        for (uint64_t p = from; p < to && p < pageCount; ++p) view.covered[p] = true;
    };
    if (view.isReference) {
        // Each bitmap page holds pageSize minus its header in bytes, at 8 pages per byte. Entry k
        // covers pages k * perPage up to (k + 1) * perPage, and an entry of 0 leaves that range
        // uncovered.
        const uint64_t perPage = uint64_t{state.format().pageSize - kUsageBitmapPageHeaderSize} * 8;
        for (size_t at = 1, entry = 0; at + 4 <= row->bytes.size(); at += 4, ++entry) {
            if (loadU32(row->bytes, at) != 0) cover(entry * perPage, (entry + 1) * perPage);
        }
    } else {
        // An inline map starts at the page number stored in the row and has one bit per page after
        // kUsageMapInlineBitmapOffset. For example, a start of 0 with 64 bitmap bytes covers pages
        // 0 to 511.
        const uint64_t start = loadU32(row->bytes, kUsageMapInlineStartOffset);
        cover(start, start + uint64_t{row->bytes.size() - kUsageMapInlineBitmapOffset} * 8);
    }

    // Row 1 is a second map of unknown purpose; its bitmap pages are its own.
    auto page = DataPage::open(state.format(), *page1);
    // Row 1 is read only when it is a normal row, and its result is thrown away: the call exists
    // only to book its row page and bitmap pages.
    if (page && page->rowCount() > 1 && page->rowKind(1) == RowKind::Normal) {
        (void)readMapPages(state, RowId{1, 1}, state.ledger.addOwner("the second map on page 1"),
                           "the second map on page 1");
    }
    return view;
}

// The table's single dataOwner owns the definition chain as well as the data pages, so data pages
// that overlap the definition show up as conflicts.
void bookTablePages(CheckState& state, CheckedTable& table) {
    const TableDefinition& definition = *table.definition;
    table.dataOwner = state.ledger.addOwner(table.label());
    for (uint32_t number : definition.pages) {
        claim(state, number, PageUse::TableDefinition, table.dataOwner);
    }
    const std::string ownedName = "the page map of " + table.label();
    // The owned map is booked first because the free map's subset check reads those claims from
    // the ledger.
    if (!definition.ownedPages.isNull()) {
        auto pages = readMapPages(state, definition.ownedPages, table.dataOwner, ownedName);
        if (pages) {
            bookMapPages(state, *pages, PageUse::TableData, table.dataOwner, ownedName,
                         "a data page of this table", [&](std::span<const uint8_t> b) {
                             return isDataPageOf(b, table.tdefPage);
                         });
        }
    }
    if (!definition.freePages.isNull()) {
        const std::string freeName = "the free-space map of " + table.label();
        auto pages = readMapPages(state, definition.freePages, table.dataOwner, freeName);
        if (pages) {
            // Only the free map's page numbers are kept on the table, and only when the map could
            // be read.
            table.freeMapPages = *pages;
            checkSubset(state, *pages, PageUse::TableData, table.dataOwner, freeName, ownedName);
        }
    }
    // Index and long-value pages are booked after the table's data pages, so a page already booked
    // as data is where any clash gets reported.
    bookIndexPages(state, table);
    bookLongValuePages(state, table);
}

// Sorts each page by what the global map says and who booked it. Pages outside the map's range are
// collected, pages marked free that someone uses are faults, and pages in use that no one booked
// go to reportUnownedPages.
void checkPageAccounting(CheckState& state, const GlobalMapView& global) {
    // The free and covered vectors are empty when the view is unreadable, so nothing can be
    // compared.
    if (!global.readable) return;
    std::vector<uint32_t> uncovered;
    std::vector<uint32_t> unaccounted;
    size_t stale = 0;
    for (uint32_t number = 0; number < state.pageCount(); ++number) {
        const PageUse use = state.ledger.use(number);
        if (!global.covered[number]) {
            uncovered.push_back(number);
            continue;
        }
        // Pages that are free and unbooked count as stale only when they still have a non-zero
        // type byte; an unreadable page is not counted.
        if (global.free[number]) {
            if (use != PageUse::None) {
                state.report.addFault(IssueArea::PageMap,
                                      "page " + std::to_string(number) + " is the " +
                                          pageUseName(use) + " of " +
                                          state.ledger.ownerName(state.ledger.owner(number)) +
                                          ", yet the global usage map marks it free");
            } else if (auto page = state.db.pages.page(number); page && (*page)->type() != 0) {
                ++stale;
            }
        } else if (use == PageUse::None) {
            unaccounted.push_back(number);
        }
    }
    if (!uncovered.empty()) {
        std::string text = "the global usage map does not cover page(s) " + pageList(uncovered) +
                           " of the file's " + std::to_string(state.pageCount());
        // A reference map can leave ranges uncovered through entries of 0, so this is only a note;
        // an inline map that is too short is a fault.
        if (global.isReference) {
            state.report.addNote(IssueArea::PageMap, text + " (a reference map without pages)");
        } else {
            state.report.addFault(IssueArea::PageMap, text);
        }
    }
    reportUnownedPages(state, unaccounted);
    if (stale > 0) {
        state.report.addNote(IssueArea::PageMap,
                             std::to_string(stale) +
                                 " free page(s) keep the contents they had before they were "
                                 "released");
    }
}

// Only data, long-value and map-row pages are booked from a verified data-page kind, so only they
// have a row location table to check. Run this after all booking; a page that was never claimed is
// skipped.
void checkDataPageLayouts(CheckState& state) {
    for (uint32_t number = 0; number < state.pageCount(); ++number) {
        const PageUse use = state.ledger.use(number);
        if (use != PageUse::TableData && use != PageUse::LongValues && use != PageUse::MapRows) {
            continue;
        }
        checkRowTable(state, number,
                      std::string(pageUseName(use)) + " of " +
                          state.ledger.ownerName(state.ledger.owner(number)));
    }
}

}  // namespace jet
