/*
 * Writes and frees memo and OLE values kept on LVAL pages. write picks a storage form from the
 * format version and the data length: an inline value goes straight into the field bytes, a
 * single-row value goes through addRow, and a chain is added chunk by chunk from its end so that
 * each chunk can carry the RowId of the one after it. addRow tries the caller's lastPage first,
 * then addRowFound tries the last page in the column's owned map, and failing that allocates a
 * page and marks it in the owned and free maps. release marks every row a field refers to deleted,
 * and with maps gives back pages whose rows are all deleted.
 */
#include "jet/tables/long_value_writer.h"

#include <optional>
#include <set>
#include <string>

#include "jet/pages/data_page_editor.h"
#include "jet/pages/row_placement.h"
#include "jet/util/byte_order.h"

namespace jet {

// The row goes first to *lastPage through addRowAfterOwnRow; an empty slot result means that page
// lacks room, and the search passes to addRowFound. The page that finally takes the row becomes
// the new *lastPage, so the chunks of one chain keep landing on one page while it has space.
Result<RowId> LongValueWriter::addRow(const LongValueMaps* maps, std::span<const uint8_t> row,
                                      uint32_t* lastPage) {
    // A column without maps has no page to come back to.
    if (maps == nullptr) lastPage = nullptr;
    // Zero means no page has taken a row yet, so the first row of a write always goes through
    // addRowFound.
    if (lastPage != nullptr && *lastPage != 0) {
        JET_ASSIGN(auto slot, addRowAfterOwnRow(pages_, format_, *lastPage, kLvalOwner, row, 0));
        if (slot) return RowId{*lastPage, *slot};
    }
    JET_ASSIGN(RowId added, addRowFound(maps, row));
    if (lastPage != nullptr) *lastPage = added.page;
    return added;
}

Result<RowId> LongValueWriter::addRowFound(const LongValueMaps* maps,
                                           std::span<const uint8_t> row) {
    if (maps != nullptr) {
        // Only the last page set in the owned map is tried, not every owned page; if it lacks room
        // or the map has none, a new page is allocated.
        JET_ASSIGN(auto last, allocator_.lastInMap(maps->ownedPages));
        if (last) {
            JET_ASSIGN(auto slot, addRowToPage(pages_, format_, *last, kLvalOwner, row, 0, true));
            if (slot) return RowId{*last, *slot};
        }
    }
    JET_ASSIGN(uint32_t page, allocator_.allocate());
    // The new page holds only this row, so its slot is 0; a row that does not fit even an empty
    // page cannot be stored at all.
    JET_ASSIGN(bool fits, startPageWithRow(pages_, format_, page, kLvalOwner, row, 0));
    if (!fits) {
        return Status::invalidArgument("a long-value row of " + std::to_string(row.size()) +
                                       " bytes does not fit on a page");
    }
    if (maps != nullptr) {
        // The new page is marked only when the column has maps, which is what later lets
        // addRowFound and release find it.
        JET_TRY(allocator_.setInMap(maps->ownedPages, page, true));
        JET_TRY(allocator_.setInMap(maps->freePages, page, true));
    }
    return RowId{page, 0};
}

Status LongValueWriter::write(const LongValueMaps* maps, std::span<const uint8_t> data,
                              std::vector<uint8_t>& field, uint32_t* lastPage) {
    JET_ASSIGN(const LongValueStorage storage, storageFor(format_.version, data.size()));
    if (storage == LongValueStorage::Inline) {
        JET_ASSIGN(field, makeInlineLongValue(data));
        return Status::ok();
    }
    if (storage == LongValueStorage::SingleRow) {
        JET_ASSIGN(RowId where, addRow(maps, data, lastPage));
        JET_ASSIGN(auto header, makeSingleRowHeader(data.size(), where));
        field.assign(header.begin(), header.end());
        return Status::ok();
    }
    // A chain, written from its last chunk so each knows the next one.
    size_t chunk = chainChunkCapacity(format_.version);
    // Ceiling division: with a capacity of, say, 4000 and 10000 bytes, chunks is 3, covering bytes
    // 0-3999, 4000-7999 and 8000-9999.
    size_t chunks = (data.size() + chunk - 1) / chunk;
    // The last chunk carries this default-constructed RowId as its link; after the loop, next
    // names the first chunk, which the header points to.
    RowId next;
    // Counts i down from chunks - 1 to 0 and stops before an unsigned i would wrap below zero.
    for (size_t i = chunks; i-- > 0;) {
        size_t from = i * chunk;
        size_t length = std::min(chunk, data.size() - from);
        JET_ASSIGN(next, addRow(maps, makeChainChunk(next, data.subspan(from, length)), lastPage));
    }
    JET_ASSIGN(auto header, makeChainHeader(data.size(), next));
    field.assign(header.begin(), header.end());
    return Status::ok();
}

Status LongValueWriter::release(const LongValueMaps* maps, std::span<const uint8_t> field) {
    std::vector<uint8_t> holder;
    // Each row is checked before longValueRows follows it: within the file, on an LVAL page, in
    // range and not deleted. holder keeps the copied bytes alive behind the returned span, so each
    // fetch overwrites the previous one.
    LongValueRowFetcher fetch = [&](RowId ref) -> Result<std::span<const uint8_t>> {
        if (ref.page >= pages_.pageCount()) {
            return Status::corruption("a long value points beyond the end of the file");
        }
        JET_ASSIGN(auto bytes, pages_.read(ref.page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, ref.page, bytes));
        if (editor.owner() != kLvalOwner || ref.slot >= editor.rowCount() ||
            editor.row(ref.slot).flags == kRowDeleted) {
            return Status::corruption("a long value points at page " + std::to_string(ref.page) +
                                      ", row " + std::to_string(ref.slot) +
                                      ", which holds no long value");
        }
        holder = editor.row(ref.slot).bytes;
        return std::span<const uint8_t>(holder);
    };
    // All rows of the value are gathered before any is deleted, so the fetcher never meets a row
    // this call has already marked.
    JET_ASSIGN(auto rows, longValueRows(field, fetch));
    // A set, so a page holding several chunks of the value is checked only once.
    std::set<uint32_t> touched;
    for (RowId ref : rows) {
        JET_ASSIGN(auto bytes, pages_.read(ref.page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, ref.page, bytes));
        // The slot is kept, marked deleted with no bytes, rather than removed, so the slot numbers
        // of the other rows on the page do not shift.
        editor.row(ref.slot) = {kRowDeleted, {}};
        JET_ASSIGN(auto built, editor.build());
        JET_TRY(pages_.write(ref.page, built));
        touched.insert(ref.page);
    }
    // A page left without a value goes back to the file, so replaced values
    // do not pile up (a page outside the column's maps is left alone).
    if (maps == nullptr) return Status::ok();
    for (uint32_t page : touched) {
        JET_ASSIGN(auto bytes, pages_.read(page));
        JET_ASSIGN(auto editor, DataPageEditor::parse(format_, page, bytes));
        bool empty = true;
        for (size_t slot = 0; slot < editor.rowCount(); ++slot) {
            if (editor.row(slot).flags != kRowDeleted) empty = false;
        }
        if (!empty) continue;
        // The page leaves both maps before it is released, so addRowFound can no longer pick it
        // for a later value.
        JET_TRY(allocator_.setInMap(maps->ownedPages, page, false));
        JET_TRY(allocator_.setInMap(maps->freePages, page, false));
        JET_TRY(allocator_.release(page));
    }
    return Status::ok();
}

}  // namespace jet
