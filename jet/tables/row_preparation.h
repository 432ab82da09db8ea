// Rows made ready for a table without reading the file: each value matched
// to its column and encoded as the row stores it. Preparing touches only the
// table's definition, so a bulk insert can prepare rows on one thread while
// another inserts them. What needs the file is left to the insert: the
// AutoNumbers, storing long values, placing the row and its index entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pages/format.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/tables/row_layout.h"
#include "jet/value.h"

namespace jet {

// A row's fields as a change works on them, by place in def.columns.
struct RowFields {
    std::vector<std::vector<uint8_t>> bytes;  // as stored in the row
    std::vector<uint8_t> present;             // null-mask bits, 0 or 1 (bytes: set by the million)
    std::vector<Value> values;                // decoded, for index keys (long values left NULL)

    // Empties every field of a row of n columns, keeping the buffers' room.
    void reset(size_t n);
};

struct PreparedRow {
    uint64_t layout = 0;  // of the table it was made for: see RowPreparer::layoutOf
    RowFields fields;     // a long value to store holds its data here
    // The row as stored, but for what only the insert can know, whose room
    // it keeps: the AutoNumbers it makes and the reference of each long
    // value it stores on a page.
    std::vector<uint8_t> image;
    bool hasImage = false;             // else the insert builds it (buildPreparedImage)
    std::vector<size_t> fieldOffsets;  // by column: where its field starts in image
    std::vector<uint8_t> toNumber;     // by column, 0 or 1: an AutoNumber the insert makes
    std::vector<uint8_t> toStore;      // by column, 0 or 1: a long value the insert stores
    std::vector<size_t> toFill;        // the columns of either kind, in order
    // Working space.
    std::vector<const Value*> given;
    std::vector<RawField> raw;
};

// The value given for each column of `def`, by place in def.columns; null
// where none. NotFound for a name the table lacks.
Status matchColumns(const TableDef& def, const ColumnValues& values,
                    std::vector<const Value*>& byColumn);

// Encodes `value` for column i of a row into `out` (emptied first), and sets
// the column's null-mask bit and, with `decode`, its decoded value in
// `fields`. For a long value `out` receives the data to store.
Status encodeColumn(JetVersion version, uint16_t codePage, const Column& column, const Value& value,
                    bool decode, RowFields& fields, size_t i, std::vector<uint8_t>& out);

// Whether the insert needs a column's value as stored: an index key or the
// AutoNumber uses it.
bool valueNeededFor(const TableDef& def, const Column& column);

// The image of a row whose fields are prepared for `def`, with room kept for
// what the insert fills in; fails as building the row would.
Status buildPreparedImage(JetVersion version, const TableDef& def, PreparedRow& row);
// As above, for a table of `shape` (rowShapeOf `def`).
Status buildPreparedImage(const RowShape& shape, const TableDef& def, PreparedRow& row);

class RowPreparer {
  public:
    // For rows of `def` in a file of `version` whose text is in `codePage`.
    RowPreparer(JetVersion version, uint16_t codePage, TableDef def);

    // Fails as the insert of `values` would, in which case the row is best
    // inserted by its values to have the insert's own message. Without
    // `withImage` the image is left to the insert, which then builds it:
    // work shared out between a preparing and an inserting thread.
    Status prepare(const ColumnValues& values, PreparedRow& row, bool withImage = true) const;
    // As prepare, for values whose columns are known already: values[k] is
    // for def.columns[columns[k]].
    Status prepareMatched(const ColumnValues& values, std::span<const size_t> columns,
                          PreparedRow& row, bool withImage = true) const;

    // What decides how a row of the table is encoded: a prepared row is
    // inserted only into a table of the same layout.
    static uint64_t layoutOf(JetVersion version, uint16_t codePage, const TableDef& def);

  private:
    // Encodes the values row.given points at, and builds the image if asked.
    Status encodeGiven(PreparedRow& row, bool withImage) const;

    JetVersion version_;
    uint16_t codePage_;
    TableDef def_;
    std::vector<uint8_t> needed_;  // valueNeededFor, by column
    uint64_t layout_;
    Result<RowShape> shape_;
};

}  // namespace jet
