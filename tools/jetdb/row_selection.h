// The rows `jetdb update` and `jetdb delete` act on: those whose columns all
// equal the values given, compared in the form `jetdb export` writes (so a
// date matches to the second, as it was exported).
#pragma once

#include <vector>

#include "jet/database.h"

namespace jetdb {

// `conditions` name the table's columns (as columnValues() gives them).
// Called inside the transaction that changes the rows, so that they are
// chosen under its write lock.
jet::Result<std::vector<jet::RowId>> selectRows(jet::Database& database, const jet::TableDef& def,
                                                const jet::ColumnValues& conditions);

}  // namespace jetdb
