// A cursor over one table's rows in storage order, with a recordset's notion
// of position:
//
//   on a row ──MoveNext past the last──▶ EOF (no current row)
//   on a row ──MovePrevious before the first──▶ BOF (no current row)
//   EOF ──MovePrevious──▶ last row        BOF ──MoveNext──▶ first row
//   empty table: BOF and EOF both true; every move keeps them so.
//
// A freshly opened cursor stands on the first row (or BOF+EOF when empty).
// Every move costs the same whatever the table's size.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/pages/row_id.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

class Cursor {
  public:
    virtual ~Cursor() = default;

    virtual const TableDef& def() const = 0;

    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    bool hasRow() const { return !bof() && !eof(); }

    virtual Status moveFirst() = 0;
    virtual Status moveLast() = 0;
    virtual Status moveNext() = 0;
    virtual Status movePrevious() = 0;
    // Stands on the row at `row`, one this table listed (a row id kept from
    // an earlier position or returned by an insert). The engine's cursor
    // follows the pages its table gains; a cursor of another kind may not,
    // and a fresh one always does. Corruption, the position kept, when no
    // row is there.
    virtual Status moveTo(RowId row) = 0;

    // The current row's position; only meaningful while hasRow().
    virtual RowId rowId() const = 0;
    // Values of the current row, as the file holds them now (a change made
    // since the move, here or by another process, shows); NotFound names an
    // unknown column.
    virtual Result<Value> value(std::string_view column) = 0;
    // All values of the current row, in the order of def().columns.
    virtual Result<std::vector<Value>> values() = 0;
    // As values(), into `into`, reusing the text and binary storage of the
    // values it holds: a reader of many rows allocates almost nothing per
    // row. What `into` holds after a failure is unspecified.
    virtual Status readValues(std::vector<Value>& into) {
        auto read = values();
        if (!read) return read.status();
        into = std::move(*read);
        return Status::ok();
    }
};

}  // namespace jet
