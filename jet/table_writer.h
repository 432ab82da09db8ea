// Changes to one table's rows, built on a TransactionPages: insert, update
// and delete, each with its long values, index entries, page maps and the
// row count and AutoNumber of the table definition. The caller commits (or
// drops) the transaction; nothing is handed to it when a step fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "jet/cursor.h"
#include "jet/pages/format.h"
#include "jet/pages/transaction_pages.h"
#include "jet/result.h"
#include "jet/tables/table_definition.h"
#include "jet/value.h"

namespace jet {

class TableWriter {
  public:
    TableWriter(TransactionPages& pages, const Format& format, uint16_t codePage,
                const TableDefinition& table)
        : pages_(pages), format_(format), codePage_(codePage), table_(table) {}

    // Columns left out are NULL (No for Yes/No) or take the next AutoNumber.
    Result<RowId> insert(const ColumnValues& values);
    // Changes the named columns of the row; the others keep their stored bytes.
    Status update(RowId row, const ColumnValues& changes);
    Status remove(RowId row);

  private:
    const TableDefinition& table_def() const { return table_; }

    TransactionPages& pages_;
    const Format& format_;
    uint16_t codePage_;
    const TableDefinition& table_;
};

}  // namespace jet
