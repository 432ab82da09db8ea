// The card tables `jetdb create --cards` adds: one per house and card type,
// plus the three bare prefixes, each with the fields of its card type and an
// AutoNumber "ID" primary key; and the invented sample cards of --sample.
#pragma once

#include <vector>

#include "jet/create/database_creator.h"

namespace jetdb {

// The 39 card tables, twelve houses times three card types and then the
// bare prefixes. With `sample`, the houses' tables hold sample cards (the
// bare-prefix tables stay empty).
std::vector<jet::NewTable> cardTables(bool sample);

}  // namespace jetdb
