// Turns a row image of a table into column values: splits it with the row
// layout, decodes fixed and variable fields, and assembles memo and OLE
// values from their LVAL rows.
#pragma once

#include <span>
#include <vector>

#include "jet/database_context.h"
#include "jet/long_value.h"
#include "jet/row_layout.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace jet {

class RowDecoder {
  public:
    // The context and the definition must outlive the decoder.
    RowDecoder(DatabaseContext& context, const TableDef& def);

    // The row's fields, indexed like def.columns.
    Result<std::vector<RawField>> split(std::span<const uint8_t> row) const;
    // One column's value from its field.
    Result<Value> decode(const Column& column, const RawField& field) const;

  private:
    DatabaseContext* context_;
    const TableDef* def_;
    LvalRowFetcher fetchLval_;
};

}  // namespace jet
