// The rows `jetdb update` and `jetdb delete` act on: those whose columns all
// equal the values given, compared in the form `jetdb export` writes (so a
// date matches to the second, as it was exported).
#pragma once

#include <vector>

#include "jet/database.h"

namespace jetdb {

// `conditions` name the table's columns (as columnValues() gives them).
jet::Result<std::vector<jet::RowId>> selectRows(jet::Database& database, const jet::TableDef& def,
                                                const jet::ColumnValues& conditions);

}  // namespace jetdb
