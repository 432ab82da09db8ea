// The rows of jetdb import's input, one after another, as the values the
// engine inserts: from JSON Lines or from CSV. A fault of the input ends the
// rows with a message naming its line, as jetdb reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "jet/schema.h"
#include "jet/tables/row_preparation.h"
#include "jet/value.h"

namespace jetdb {

struct ImportRow {
    jet::ColumnValues values;
    uint64_t line = 0;  // of the input, where the row starts
    size_t bytes = 0;   // of the input it was read from
    // The values made ready for the table, when they could be; else the
    // row is inserted by its values (which are left as they were when it is
    // prepared).
    bool isPrepared = false;
    jet::PreparedRow prepared;
    // Asked of the source by whoever takes the rows: whether preparing
    // builds the row's image too, or leaves it to the insert.
    bool withImage = true;
};

// Why the rows end early.
struct RowFault {
    std::string column;   // the column at fault, or empty
    std::string message;  // starting with the input's name and the line
};

enum class RowStep { Row, End, Fault };

class RowSource {
  public:
    virtual ~RowSource() = default;
    // The next row into `row` (whose buffers are reused), or the end, or the
    // fault that stops the rows. Nothing is read after End or Fault.
    virtual RowStep next(ImportRow& row, RowFault& fault) = 0;
};

// `input`, `def` and `preparer` outlive the source; `inputName` is how
// messages name the input. With `preparer`, each row is also prepared for
// insertion where it can be: a row it cannot prepare is left to its values,
// whose insert then fails with its own message.
std::unique_ptr<RowSource> jsonLineRows(std::istream& input, std::string inputName,
                                        const jet::TableDef& def,
                                        const jet::RowPreparer* preparer = nullptr);
std::unique_ptr<RowSource> csvRows(std::istream& input, std::string inputName,
                                   const jet::TableDef& def,
                                   const jet::RowPreparer* preparer = nullptr);

}  // namespace jetdb
