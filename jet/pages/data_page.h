// A data page (type 0x01) and its row location table. Data pages hold a
// table's rows, long-value rows (owner "LVAL") or usage-map rows (owner 0/1).
//
//   offset Jet3 Jet4
//     0     1    1   type 0x01
//     1     1    1   0x01
//     2     2    2   free space
//     4     4    4   owner: tdef page / "LVAL" / 0 / 1
//     -     8    4   unknown (Jet 4 only)
//     8    12    2   row count n
//    10    14  2*n   row location table: offset (low 13 bits) | flags
//
// Rows are packed downwards from the page end in row-number order: row 0 ends
// at the page end and row i ends where row i-1 starts.
#pragma once

#include <cstdint>
#include <span>

#include "jet/pages/format.h"
#include "jet/pages/page.h"
#include "jet/result.h"

namespace jet {

enum class RowKind {
    Normal,
    Deleted,         // flags 0xC000
    OverflowHeader,  // flag 0x4000: the first 4 bytes are a RowId to the real row
    OverflowTarget,  // flag 0x8000: the real row of an overflow header
};

struct RowSlot {
    RowKind kind = RowKind::Normal;
    std::span<const uint8_t> bytes;  // empty for deleted rows
};

class DataPage {
  public:
    // Checks the page type and that the row location table fits the page.
    static Result<DataPage> open(const Format& format, PageRef page);

    uint32_t owner() const;
    bool isLval() const { return owner() == kLvalOwner; }
    uint32_t rowCount() const { return rowCount_; }
    RowKind rowKind(uint32_t slot) const;
    // The row's bytes, checked against the page and the row location table.
    Result<RowSlot> row(uint32_t slot) const;

    const PageRef& page() const { return page_; }
    uint32_t number() const { return page_->number(); }

  private:
    DataPage(const Format& format, PageRef page, uint32_t rowCount)
        : format_(&format), page_(std::move(page)), rowCount_(rowCount) {}

    uint16_t entry(uint32_t slot) const;

    const Format* format_;
    PageRef page_;
    uint32_t rowCount_;
};

// Kind of a row from the flag bits of its location entry.
RowKind rowKindOf(uint16_t entry);

}  // namespace jet
