// A table to create, checked and turned into the definition the file will
// hold: column numbers in the given order, fixed columns packed into the
// fixed area in that order (Yes/No taking no space, its value being the
// null-mask bit), variable columns given slots in order, one real index per
// logical index. Page numbers and usage maps are left for the layout of the
// file to fill in.
#pragma once

#include "jet/create/database_creator.h"
#include "jet/tables/table_definition.h"

namespace jet {

// InvalidArgument naming the table, column or index that cannot be made:
// an empty, too long or repeated name, a size out of range, an AutoNumber
// that is not a Long, Numeric in a Jet 3 file, an index on an unknown column
// or on more than 10, two primary keys, a key this engine cannot build.
// `system` marks a core system table (its definition type and index flags).
Result<TableDefinition> layoutTable(JetVersion version, const NewTable& table, bool system);

}  // namespace jet
