// What `jetdb update` and `jetdb delete` share: the rows chosen by their
// --where COLUMN=VALUE options, changed in one transaction (all of them or,
// on an error, none), and the count printed bare on standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "tools/jetdb/command.h"
#include "tools/jetdb/json_line.h"

namespace jetdb {

// COLUMN=VALUE words as members; `error` says which word lacks its '='.
struct Assignments {
    std::vector<JsonMember> members;
    std::string error;
};
Assignments readAssignments(const std::vector<std::string>& words);

// Every --where option's COLUMN=VALUE; all of them must hold for a row.
std::vector<std::string> whereWords(const Invocation& invocation);

using RowChange = std::function<jet::Status(jet::Transaction&, const jet::TableDef&, jet::RowId)>;

// Opens FILE for writing, selects TABLE's rows by `where`, applies `change`
// to each in one transaction and prints the count. Returns the exit status.
// `prepare` turns the command's own values into what `change` uses; it runs
// once the table's definition is known and names the column at fault.
int changeRows(const std::string& path, const std::string& table,
               const std::vector<JsonMember>& where,
               const std::function<jet::Status(const jet::TableDef&, std::string& column)>& prepare,
               const RowChange& change);

}  // namespace jetdb
