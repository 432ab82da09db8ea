// Turns a row image of a table into column values: splits it with the row
// layout, decodes fixed and variable fields, and assembles memo and OLE
// values from their LVAL rows.
#pragma once

#include <span>
#include <vector>

#include "jet/schema.h"
#include "jet/tables/database_context.h"
#include "jet/tables/long_value.h"
#include "jet/tables/long_value_reader.h"
#include "jet/tables/row_layout.h"
#include "jet/value.h"

namespace jet {

class RowDecoder {
  public:
    // The context and the definition must outlive the decoder.
    RowDecoder(DatabaseContext& context, const TableDef& def);

    // The row's fields, indexed like def.columns.
    Result<std::vector<RawField>> split(std::span<const uint8_t> row) const;
    // As split, into `fields`, allocating nothing once it has grown to the row.
    Status splitInto(std::span<const uint8_t> row, std::vector<RawField>& fields) const;
    // One column's value from its field; errors name the column.
    Result<Value> decode(const Column& column, const RawField& field) const;
    // As decode, into `out`, reusing the text or bytes storage it holds.
    Status decodeInto(const Column& column, const RawField& field, Value& out) const;

  private:
    Status readLongValueInto(const Column& column, const RawField& field, Value& out) const;

    DatabaseContext* context_;
    const TableDef* def_;
    // Keeps the LVAL page read last; reading it changes no value.
    mutable LongValueReader longValueRows_;
};

}  // namespace jet
