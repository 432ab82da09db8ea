/*
 * Reads a data page in place: open() checks the size, the type byte and that the row location
 * table fits, and row() turns one slot's 16-bit entry into a kind and a byte span. A row's span
 * starts at its own offset and ends at the previous slot's offset, or at the page end for slot 0.
 */
#include "jet/pages/data_page.h"

#include <string>

#include "jet/util/byte_order.h"

namespace jet {

RowKind rowKindOf(uint16_t entry) {
    // Masking with both flag bits keeps them together. For example, 0x4123 gives 0x4000: an
    // overflow header starting at offset 0x123. Both bits set means deleted, whatever the offset
    // says.
    switch (entry & kRowDeleted) {
        case kRowDeleted:
            return RowKind::Deleted;
        case kRowOverflowHeader:
            return RowKind::OverflowHeader;
        case kRowOverflowTarget:
            return RowKind::OverflowTarget;
        default:
            return RowKind::Normal;
    }
}

Result<DataPage> DataPage::open(const Format& format, PageRef page) {
    auto bytes = page->bytes();
    // Messages are built only on failure: pages are opened once per row read.
    const auto where = [&page] { return "page " + std::to_string(page->number()); };
    if (bytes.size() != format.pageSize || page->type() != static_cast<uint8_t>(PageType::Data)) {
        return Status::corruption(where() + " is not a data page (type " +
                                  std::to_string(page->type()) + ")");
    }
    uint32_t count = loadU16(bytes, format.dataRowCountOffset);
    // Once the table is known to fit (2 bytes per slot after dataRowTableOffset), entry() can read
    // any slot below the count without a bounds check.
    if (count > kMaxRowsPerPage ||
        !rangeFits(bytes.size(), format.dataRowTableOffset, size_t{2} * count)) {
        return Status::corruption(where() + " claims " + std::to_string(count) +
                                  " rows, more than a page can hold");
    }
    return DataPage(format, std::move(page), count);
}

uint32_t DataPage::owner() const {
    return loadU32(page_->bytes(), kDataOwnerOffset);
}

uint16_t DataPage::entry(uint32_t slot) const {
    return loadU16(page_->bytes(), format_->dataRowTableOffset + size_t{2} * slot);
}

RowKind DataPage::rowKind(uint32_t slot) const {
    // Slots past the count read as deleted rather than failing.
    return slot < rowCount_ ? rowKindOf(entry(slot)) : RowKind::Deleted;
}

Result<RowSlot> DataPage::row(uint32_t slot) const {
    const auto where = [this, slot] {
        return "page " + std::to_string(number()) + ", row " + std::to_string(slot);
    };
    if (slot >= rowCount_) {
        return Status::corruption(where() + ": the page has only " + std::to_string(rowCount_) +
                                  " rows");
    }
    RowSlot result;
    result.kind = rowKindOf(entry(slot));
    if (result.kind == RowKind::Deleted) return result;

    size_t start = entry(slot) & kRowOffsetMask;
    // The previous slot's offset is used even when that slot is deleted.
    size_t end = slot == 0 ? page_->size() : (entry(slot - 1) & kRowOffsetMask);
    size_t tableEnd = format_->dataRowTableOffset + size_t{2} * rowCount_;
    // A start inside the row table, an end past the page, or a negative length means the table
    // contradicts the page.
    if (start < tableEnd || end > page_->size() || start > end) {
        return Status::corruption(where() + ": the row's bounds " + std::to_string(start) + "-" +
                                  std::to_string(end) + " lie outside the page's row area");
    }
    result.bytes = page_->bytes().subspan(start, end - start);
    return result;
}

}  // namespace jet
