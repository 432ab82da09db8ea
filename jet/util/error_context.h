// Puts the file (and the table) in front of an engine error, so that every
// message tells the user where the fault lies:
//   cards.mdb: table "VorrsOrsk": page 17, row 3: the row's bounds ...
// Errors of the file layer already start with the file's name; it is not
// repeated.
#pragma once

#include <string>
#include <string_view>

#include "jet/schema.h"
#include "jet/status.h"

namespace jet {

// A name as messages show it: "Cards".
std::string quoted(std::string_view name);
// A column as messages name it: column "Name".
std::string columnLabel(const Column& column);

Status inFile(const Status& status, std::string_view fileName);
Status inTable(const Status& status, std::string_view fileName, std::string_view table);

}  // namespace jet
