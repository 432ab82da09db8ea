// A data page taken apart into its row slots, changed, and packed again.
// Packing puts the rows back from the page end in slot order, so the bytes of
// deleted rows are reclaimed and the free space is exactly
//   page size - header - 2 x row count - sum of row lengths.
// Slot numbers never change: index entries and overflow headers refer to them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pages/format.h"
#include "jet/result.h"

namespace jet {

struct EditableRow {
    uint16_t flags = 0;  // 0, kRowOverflowHeader, kRowOverflowTarget or kRowDeleted
    std::vector<uint8_t> bytes;
};

class DataPageEditor {
  public:
    // Reads every slot of a data page; a row table that contradicts the page
    // is Corruption naming the page. Deleted rows come back empty.
    static Result<DataPageEditor> parse(const Format& format, uint32_t pageNumber,
                                        std::span<const uint8_t> page);
    // The bytes of one slot, checked as parse() checks them, without taking
    // the page apart (empty for a deleted row); NotFound past the last slot.
    static Result<std::span<const uint8_t>> rowOf(const Format& format, uint32_t pageNumber,
                                                  std::span<const uint8_t> page, size_t slot);
    // An empty data page of `owner` (a tdef page, or kLvalOwner).
    static DataPageEditor empty(const Format& format, uint32_t owner);

    // Adding a row without taking the page apart, for a page packed as
    // build() leaves it (no deleted slot, rows back to back from the page
    // end in slot order): the page comes out exactly as parse, add and build
    // would make it, without their copies. NotPacked leaves it to them.
    enum class InPlace { Fits, NoRoom, NotPacked };
    static Result<InPlace> canAppend(const Format& format, uint32_t pageNumber,
                                     std::span<const uint8_t> page, size_t length);
    // As canAppend, for a page whose last change was an append, a build or
    // an initialize: only its last slot and free-space field are read. A
    // page whose field disagrees with its last slot goes through canAppend.
    static Result<InPlace> canAppendAfterAppend(const Format& format, uint32_t pageNumber,
                                                std::span<const uint8_t> page, size_t length);
    // Makes `page` an empty data page of `owner`, as empty(...).build() would;
    // with `zeroed` (the page is all zero already) only its header is written.
    static void initialize(const Format& format, std::span<uint8_t> page, uint32_t owner,
                           bool zeroed = false);
    // Adds the row in a new slot; canAppend said Fits for this page and
    // length. The free space between the row table and the rows is cleared,
    // unless `gapIsClear` (the page's last change was one of these three).
    static uint8_t append(const Format& format, std::span<uint8_t> page,
                          std::span<const uint8_t> row, uint16_t flags, bool gapIsClear = false);

    uint32_t owner() const;
    size_t rowCount() const { return rows_.size(); }
    EditableRow& row(size_t slot) { return rows_[slot]; }
    const EditableRow& row(size_t slot) const { return rows_[slot]; }

    // Bytes left after the header, the row table and the rows; negative when
    // the rows no longer fit.
    int64_t freeSpace() const;
    // Whether a new row of `length` bytes fits (room for its slot included).
    bool canAdd(size_t length) const;
    // Adds a row in a new slot; the caller has checked canAdd.
    uint8_t add(std::vector<uint8_t> bytes, uint16_t flags);

    // The packed page. Fails when the rows do not fit.
    Result<std::vector<uint8_t>> build() const;

  private:
    DataPageEditor(const Format& format, std::vector<uint8_t> header)
        : format_(&format), header_(std::move(header)) {}

    const Format* format_;
    std::vector<uint8_t> header_;  // the bytes before the row table, kept as they were
    std::vector<EditableRow> rows_;
};

}  // namespace jet
