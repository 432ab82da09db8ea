// The relationships a database declares: the rows of MSysRelationships,
// one per column pair, joined by relationship name.
//
//   szRelationship  grbit  ccolumn  icolumn  szObject  szColumn  szReferencedObject
//   szReferencedColumn "OrdersDetails" 4096   1        0        "Details" "OrderID" "Orders"
//   "OrderID"
//
// szObject is the referencing table, szReferencedObject the one whose rows
// it refers to; ccolumn is the number of column pairs and icolumn the place
// of this pair in the key. Every row of one relationship carries the same
// grbit (see Relationship's flags).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "jet/result.h"
#include "jet/schema.h"
#include "jet/tables/catalog.h"
#include "jet/tables/database_context.h"
#include "jet/value.h"

namespace jet {

// Reads them in the order of their first rows. None when the database has
// no MSysRelationships. Corruption, naming the relationship, when its rows
// disagree on the tables or the column count, or leave a column pair out.
Result<std::vector<Relationship>> readRelationships(DatabaseContext& context,
                                                    const Catalog& catalog);

// A key's values as one string that is equal for keys Jet takes as equal:
// text without regard to letter case, numbers by value whatever their type.
std::string comparableKey(std::span<const Value> key);

}  // namespace jet
