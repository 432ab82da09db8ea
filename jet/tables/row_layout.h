// The byte layout of one row image, Jet 3 and Jet 4, in both directions.
//
// Jet 4 row:                               Jet 3 row:
//   u16 column count n                       u8 column count n
//   fixed area (at 2 + fixed offset)         fixed area (at 1 + fixed offset)
//   variable data, slot 0, 1, ...            variable data
//   u16 eod                                  u8 eod (low byte)
//   u16 offset of slot k-1 ... slot 0        u8 offsets of slot k-1 ... slot 0 (low bytes)
//                                            u8 jump table J_m ... J_1
//   u16 var slot count k                     u8 var slot count k
//   null mask, ceil(n/8) bytes               null mask, ceil(n/8) bytes
//
// A table without variable slots has no eod, offsets or count. The null-mask
// bit of a Yes/No column is its value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/result.h"
#include "jet/schema.h"

namespace jet {

// One column's raw content within a row image.
struct RawField {
    bool present = false;            // null-mask bit: false = NULL (for Yes/No: the value)
    std::span<const uint8_t> bytes;  // fixed bytes or variable slot; empty when NULL
};

// Splits a row image into per-column raw fields, indexed like def.columns.
// Every offset is checked against the row's length; a row that contradicts
// itself is Corruption. Columns the row predates (number >= the row's column
// count, var slot >= its slot count) come back NULL.
Result<std::vector<RawField>> splitRow(JetVersion version, const TableDef& def,
                                       std::span<const uint8_t> row);
// As splitRow, into `fields` (resized to the column count), so that a reader
// of many rows allocates nothing per row.
Status splitRowInto(JetVersion version, const TableDef& def, std::span<const uint8_t> row,
                    std::vector<RawField>& fields);

// Builds a row image from per-column raw fields (indexed like def.columns).
// Deleted columns keep their fixed space and an empty variable slot. Fails when
// a field does not fit its column or the row would exceed the largest row a
// page can hold.
Result<std::vector<uint8_t>> buildRow(JetVersion version, const TableDef& def,
                                      std::span<const RawField> fields);
// buildRow into `row`, replacing what it held but keeping its room. With
// `fieldOffsets`, also where each column's field starts in the row (by place
// in def.columns; 0 for a column with none).
Status buildRowInto(JetVersion version, const TableDef& def, std::span<const RawField> fields,
                    std::vector<uint8_t>& row, std::vector<std::size_t>* fieldOffsets = nullptr);

// What building a row takes from its table's definition, worked out once for
// the many rows of a bulk insert. Fails for a table a row cannot be built for.
struct RowShape {
    JetVersion version = JetVersion::Jet4;
    std::size_t base = 0;    // where the fixed area starts, after the column count
    std::size_t maxRow = 0;  // the longest row a page holds
    bool variableArea = false;
    std::size_t columnCount = 0;
    std::size_t slotCount = 0;  // of the variable area
    std::size_t fixedEnd = 0;   // of the fixed area, from its start
    std::size_t maskLength = 0;
};
Result<RowShape> rowShapeOf(JetVersion version, const TableDef& def);
// buildRowInto for a table of `shape` (rowShapeOf the same definition).
Status buildRowInto(const RowShape& shape, const TableDef& def, std::span<const RawField> fields,
                    std::vector<uint8_t>& row, std::vector<std::size_t>* fieldOffsets = nullptr);

}  // namespace jet
