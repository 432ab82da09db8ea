// What `jetdb update` and `jetdb delete` share: the rows chosen by their
// --where COLUMN=VALUE options, changed in one transaction (all of them or,
// on an error, none), and the count printed bare on standard output.
#pragma once

#include <functional>
#include <span>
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

// Changes the chosen rows within the transaction.
using RowChange = std::function<jet::Status(jet::Transaction&, const jet::TableDef&,
                                            std::span<const jet::RowId>)>;

// Opens FILE for writing, begins one transaction, selects TABLE's rows by
// `where` under its write lock, applies `change` to them and prints their
// count. Returns the exit status.
// `prepare` turns the command's own values into what `change` uses; it runs
// once the table's definition is known and names the column at fault.
using PrepareChange = std::function<jet::Status(const jet::TableDef&, std::string& column)>;
int changeRows(const std::string& path, const std::string& table,
               const std::vector<JsonMember>& where, const PrepareChange& prepare,
               const RowChange& change);
// The same on a database already open for writing; `path` names it in errors.
int changeRowsOf(jet::Database& database, const std::string& path, const std::string& table,
                 const std::vector<JsonMember>& where, const PrepareChange& prepare,
                 const RowChange& change);

}  // namespace jetdb
