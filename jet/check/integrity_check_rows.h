// The rows of one table, for the integrity check: every live row decodes,
// its memo and OLE values are whole and lie in their column's long-value
// map, no two values share an LVAL row, overflow headers point to overflow
// rows of the same table and each overflow row has exactly one header, and
// the row count the definition keeps is the number of live rows.
#pragma once

#include <functional>
#include <vector>

#include "jet/check/integrity_check_state.h"
#include "jet/cursor.h"
#include "jet/value.h"

namespace jet {

// Called for each live row at its header slot, with its values (indexed
// like the definition's columns), or nullptr when the row did not decode
// (the fault is already reported).
using LiveRowVisitor = std::function<void(RowId id, const std::vector<Value>* values)>;

// Checks the rows of state.tables[tableIndex], which has a definition.
void checkTableRows(CheckState& state, size_t tableIndex, const LiveRowVisitor& visit);

// After every table's rows: a note per column whose LVAL pages hold rows
// that no value points to (Access leaves them behind when values change).
void noteUnusedLongValues(CheckState& state);

}  // namespace jet
