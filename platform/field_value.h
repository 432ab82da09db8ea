// How a bound control shows a field's value, and what it writes back.
//
//   text box   numbers without needless decimals ("3", "2.5"), dates as
//              "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", Yes/No as "True" or
//              "False", NULL as empty; empty text writes NULL into any column
//   check box  ticked for a set Yes/No or a nonzero number; ticked writes
//              True into Yes/No and -1 (Access's True) into number columns
//
// Text for number, date and GUID columns goes to the engine as text, which
// checks and converts it (and names the field when it refuses), so what is
// shown reads back to the same value.
#pragma once

#include <QString>

#include "jet/result.h"
#include "jet/schema.h"
#include "jet/value.h"

namespace platform {

// Whether a text box or check box can show and edit the column (not Binary or OLE).
bool isBindable(const jet::Column& column);

QString fieldText(const jet::Value& value);
int fieldFlag(const jet::Value& value);

jet::Result<jet::Value> valueFromText(const jet::Column& column, const QString& text);
jet::Value valueFromFlag(const jet::Column& column, int value);

}  // namespace platform
