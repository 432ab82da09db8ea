/*
 * Edits data pages in two ways. parse() copies the header and every slot's bytes into an editor;
 * add() and row() change them; build() packs them back from the page end in slot order. For pages
 * already packed as build() leaves them, canAppend() or canAppendAfterAppend() followed by
 * append() writes one new row straight into the page bytes. Where initialize(), build() or
 * append() last wrote the page, the resulting layout is the same either way. rowOf() reads one
 * slot with the same bounds rules as parse() without copying anything.
 */
#include "jet/pages/data_page_editor.h"

#include <string>

#include "jet/util/byte_order.h"

namespace jet {
namespace {

// jackcess stops at 255 rows; Access never goes beyond either.
constexpr size_t kMaxRowsWritten = 255;

// How messages name the page; made only for a message, as rows are read by
// the million.
std::string pageName(uint32_t pageNumber) {
    return "page " + std::to_string(pageNumber);
}

// The page's row count, once the page is known to be a data page whose row
// table fits inside it.
Result<size_t> checkedRowCount(const Format& format, uint32_t pageNumber,
                               std::span<const uint8_t> page) {
    if (page.size() != format.pageSize || page[0] != static_cast<uint8_t>(PageType::Data)) {
        return Status::corruption(pageName(pageNumber) + " is not a data page");
    }
    size_t count = loadU16(page, format.dataRowCountOffset);
    // The cap is checked first, so 2 * count stays small. The table must then end inside the page,
    // for example 14 + 2 * 3 = 20 bytes for three slots after a 14-byte header.
    if (count > kMaxRowsPerPage || format.dataRowTableOffset + 2 * count > page.size()) {
        return Status::corruption(pageName(pageNumber) + " claims more rows than a page can hold");
    }
    return count;
}

}  // namespace

Result<DataPageEditor> DataPageEditor::parse(const Format& format, uint32_t pageNumber,
                                             std::span<const uint8_t> page) {
    JET_ASSIGN(const size_t count, checkedRowCount(format, pageNumber, page));
    size_t tableEnd = format.dataRowTableOffset + 2 * count;
    // Only the bytes before the row table are kept. The count and the table are rewritten by
    // build() from rows_.
    DataPageEditor editor(
        format, std::vector<uint8_t>(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(
                                                                      format.dataRowTableOffset)));
    // end is where the current slot's row must stop. It starts at the page end for slot 0 and
    // moves down to each valid start.
    size_t end = page.size();
    for (size_t slot = 0; slot < count; ++slot) {
        uint16_t entry = loadU16(page, format.dataRowTableOffset + 2 * slot);
        size_t start = entry & kRowOffsetMask;
        uint16_t flags = entry & kRowDeleted;
        EditableRow row{flags, {}};
        if (flags != kRowDeleted) {
            // A row may be empty (start == end) but may not overlap the row table or run past the
            // previous row's start.
            if (start < tableEnd || start > end) {
                return Status::corruption(pageName(pageNumber) + ", row " + std::to_string(slot) +
                                          " lies outside the page");
            }
            row.bytes.assign(page.begin() + static_cast<std::ptrdiff_t>(start),
                             page.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // A deleted row's offset may be stale; the next row ends where it says.
        if (start >= tableEnd && start <= end) end = start;
        editor.rows_.push_back(std::move(row));
    }
    return editor;
}

Result<std::span<const uint8_t>> DataPageEditor::rowOf(const Format& format, uint32_t pageNumber,
                                                       std::span<const uint8_t> page, size_t slot) {
    JET_ASSIGN(const size_t count, checkedRowCount(format, pageNumber, page));
    size_t tableEnd = format.dataRowTableOffset + 2 * count;
    if (slot >= count) {
        return Status::notFound(pageName(pageNumber) + " has no row " + std::to_string(slot));
    }
    size_t end = page.size();
    // The loop ends at `slot` at the latest, since slot < count. Every slot before it is checked
    // and used to find where the wanted row ends.
    for (size_t at = 0;; ++at) {
        uint16_t entry = loadU16(page, format.dataRowTableOffset + 2 * at);
        size_t start = entry & kRowOffsetMask;
        const bool deleted = (entry & kRowDeleted) == kRowDeleted;
        if (!deleted && (start < tableEnd || start > end)) {
            return Status::corruption(pageName(pageNumber) + ", row " + std::to_string(at) +
                                      " lies outside the page");
        }
        if (at == slot) {
            if (deleted) return std::span<const uint8_t>();
            return page.subspan(start, end - start);
        }
        // A deleted row's offset may be stale; the next row ends where it says.
        if (start >= tableEnd && start <= end) end = start;
    }
}

Result<DataPageEditor::InPlace> DataPageEditor::canAppend(const Format& format, uint32_t pageNumber,
                                                          std::span<const uint8_t> page,
                                                          size_t length) {
    if (page.size() != format.pageSize || page[0] != static_cast<uint8_t>(PageType::Data)) {
        return Status::corruption("page " + std::to_string(pageNumber) + " is not a data page");
    }
    const size_t count = loadU16(page, format.dataRowCountOffset);
    const size_t tableEnd = format.dataRowTableOffset + 2 * count;
    // A table that does not fit is not reported as corruption here; NotPacked sends the caller to
    // parse(), which reports it.
    if (count > kMaxRowsPerPage || tableEnd > page.size()) return InPlace::NotPacked;
    size_t end = page.size();
    for (size_t slot = 0; slot < count; ++slot) {
        const uint16_t entry = loadU16(page, format.dataRowTableOffset + 2 * slot);
        const size_t start = entry & kRowOffsetMask;
        // Any deleted slot, or any row that does not start exactly where the walk allows, means
        // the page is not packed for an in-place append.
        if ((entry & kRowDeleted) == kRowDeleted || start < tableEnd || start > end) {
            return InPlace::NotPacked;
        }
        end = start;
    }
    // As canAdd counts: the row and its slot.
    if (count >= kMaxRowsWritten || end - tableEnd < length + 2) return InPlace::NoRoom;
    return InPlace::Fits;
}

Result<DataPageEditor::InPlace> DataPageEditor::canAppendAfterAppend(const Format& format,
                                                                     uint32_t pageNumber,
                                                                     std::span<const uint8_t> page,
                                                                     size_t length) {
    // Anything this quick path cannot vouch for is handed to the full walk in canAppend().
    if (page.size() != format.pageSize || page[0] != static_cast<uint8_t>(PageType::Data)) {
        return canAppend(format, pageNumber, page, length);
    }
    const size_t count = loadU16(page, format.dataRowCountOffset);
    const size_t tableEnd = format.dataRowTableOffset + 2 * count;
    // An empty page has no last slot to trust, so it takes the full walk.
    if (count == 0 || count > kMaxRowsPerPage || tableEnd > page.size()) {
        return canAppend(format, pageNumber, page, length);
    }
    const uint16_t last = loadU16(page, format.dataRowTableOffset + 2 * (count - 1));
    const size_t start = last & kRowOffsetMask;
    if ((last & kRowDeleted) == kRowDeleted || start < tableEnd || start > page.size() ||
        loadU16(page, 2) != start - tableEnd) {
        return canAppend(format, pageNumber, page, length);
    }
    // The same room test as canAppend, with the last row's start standing in for the walked end.
    if (count >= kMaxRowsWritten || start - tableEnd < length + 2) return InPlace::NoRoom;
    return InPlace::Fits;
}

void DataPageEditor::initialize(const Format& format, std::span<uint8_t> page, uint32_t owner,
                                bool zeroed) {
    // A page that is not already all zero is cleared, which also leaves its row count at 0.
    if (!zeroed) std::fill(page.begin(), page.end(), uint8_t{0});
    page[0] = static_cast<uint8_t>(PageType::Data);
    page[1] = 0x01;
    storeU32(page, kDataOwnerOffset, owner);
    // With no rows, all space after the header counts as free.
    storeU16(page, 2, static_cast<uint16_t>(format.pageSize - format.dataRowTableOffset));
}

uint8_t DataPageEditor::append(const Format& format, std::span<uint8_t> page,
                               std::span<const uint8_t> row, uint16_t flags, bool gapIsClear) {
    const size_t count = loadU16(page, format.dataRowCountOffset);
    const size_t tableEnd = format.dataRowTableOffset + 2 * count;
    const size_t last =
        count == 0 ? page.size()
                   : loadU16(page, format.dataRowTableOffset + 2 * (count - 1)) & kRowOffsetMask;
    // The new row ends where the last slot's row starts, or at the page end on an empty page. This
    // keeps rows back to back in slot order.
    const size_t start = last - row.size();
    std::copy(row.begin(), row.end(), page.begin() + static_cast<std::ptrdiff_t>(start));
    // The new slot goes at the old table end, since the table grows by one 2-byte entry.
    storeU16(page, tableEnd, static_cast<uint16_t>(start | flags));
    // What lies between the row table and the rows is zero, as build() leaves it.
    if (!gapIsClear) {
        // Clearing starts after the new slot, so the entry just written is kept.
        std::fill(page.begin() + static_cast<std::ptrdiff_t>(tableEnd + 2),
                  page.begin() + static_cast<std::ptrdiff_t>(start), uint8_t{0});
    }
    storeU16(page, format.dataRowCountOffset, static_cast<uint16_t>(count + 1));
    // The field is set to start minus the new table end, which is exactly what
    // canAppendAfterAppend compares against.
    storeU16(page, 2, static_cast<uint16_t>(start - tableEnd - 2));
    // The new row's slot number is the old count.
    return static_cast<uint8_t>(count);
}

DataPageEditor DataPageEditor::empty(const Format& format, uint32_t owner) {
    // Type 0x01 (data), the 0x01 every page carries, free space (set on build), owner.
    std::vector<uint8_t> header{static_cast<uint8_t>(PageType::Data),
                                0x01,
                                0,
                                0,
                                static_cast<uint8_t>(owner),
                                static_cast<uint8_t>(owner >> 8),
                                static_cast<uint8_t>(owner >> 16),
                                static_cast<uint8_t>(owner >> 24)};
    // Padding with zeros up to the row table leaves the row count field at 0.
    header.resize(format.dataRowTableOffset, 0);
    return DataPageEditor(format, std::move(header));
}

uint32_t DataPageEditor::owner() const {
    return loadU32(header_, kDataOwnerOffset);
}

int64_t DataPageEditor::freeSpace() const {
    // For example, 3 rows of 100 bytes behind a 14-byte header use 14 + 6 + 300 = 320 bytes. On a
    // 4096-byte page that leaves 3776.
    int64_t used = static_cast<int64_t>(format_->dataRowTableOffset + 2 * rows_.size());
    for (const auto& row : rows_) used += static_cast<int64_t>(row.bytes.size());
    return static_cast<int64_t>(format_->pageSize) - used;
}

bool DataPageEditor::canAdd(size_t length) const {
    // The extra 2 bytes are the new row's slot in the location table.
    return rows_.size() < kMaxRowsWritten && freeSpace() >= static_cast<int64_t>(length) + 2;
}

uint8_t DataPageEditor::add(std::vector<uint8_t> bytes, uint16_t flags) {
    rows_.push_back({flags, std::move(bytes)});
    // The returned slot fits in a byte as long as canAdd was checked, because rows stay below
    // kMaxRowsWritten.
    return static_cast<uint8_t>(rows_.size() - 1);
}

Result<std::vector<uint8_t>> DataPageEditor::build() const {
    int64_t free = freeSpace();
    // Edits through row() can enlarge rows after canAdd, so the fit is checked again here.
    if (free < 0 || rows_.size() > kMaxRowsWritten) {
        return Status::invalidArgument("the rows do not fit on one page");
    }
    // Starting from a zeroed page leaves the gap between the row table and the rows clear, which
    // append() relies on when `gapIsClear` is set.
    std::vector<uint8_t> page(format_->pageSize, 0);
    std::copy(header_.begin(), header_.end(), page.begin());
    // The free-space field is written after the copied header, so it replaces whatever value
    // parse() kept from the original page.
    storeU16(page, 2, static_cast<uint16_t>(free));
    storeU16(page, format_->dataRowCountOffset, static_cast<uint16_t>(rows_.size()));
    size_t end = page.size();
    for (size_t slot = 0; slot < rows_.size(); ++slot) {
        const auto& row = rows_[slot];
        // Deleted rows carry no bytes, so their entry gets the current end as its offset and takes
        // no room.
        size_t start = end - row.bytes.size();
        std::copy(row.bytes.begin(), row.bytes.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(start));
        storeU16(page, format_->dataRowTableOffset + 2 * slot,
                 static_cast<uint16_t>(start | row.flags));
        end = start;
    }
    return page;
}

}  // namespace jet
