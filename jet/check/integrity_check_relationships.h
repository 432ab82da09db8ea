// The rows of every relationship the database declares: a referencing row
// whose key (no column of it Null) is no key of a referenced row breaks it.
// That is a fault where the relationship is enforced (Access would never
// have let the row in), a note where its flags say it never was. Internal
// to jet/integrity_check*.
#pragma once

#include "jet/check/integrity_check_state.h"

namespace jet {

void checkRelationships(CheckState& state);

}  // namespace jet
