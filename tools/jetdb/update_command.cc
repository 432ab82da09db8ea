// jetdb update FILE TABLE --where COLUMN=VALUE COLUMN=VALUE...: sets the
// columns of every row where the column equals the value.
#include <string>
#include <vector>

#include "tools/jetdb/column_value.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/report.h"
#include "tools/jetdb/row_change.h"

namespace jetdb {

namespace {

// Arguments 0 and 1 are FILE and TABLE, and each one after them is a COLUMN=VALUE to set; the
// minimum of 3 guarantees at least one.
int runUpdate(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    const std::string& table = invocation.arguments[1];
    const Assignments where = readAssignments(whereWords(invocation));
    // Empty members with an empty error can only mean no --where option was given, because a bad
    // word always leaves an error.
    if (where.members.empty() && where.error.empty()) {
        return reportUsageError("update", "--where COLUMN=VALUE is needed");
    }
    const Assignments sets = readAssignments(
        std::vector<std::string>(invocation.arguments.begin() + 2, invocation.arguments.end()));
    // Both lists are read before either error is reported, and a --where error is reported ahead
    // of a set error.
    if (!where.error.empty()) return reportUsageError("update", where.error);
    if (!sets.error.empty()) return reportUsageError("update", sets.error);

    jet::ColumnValues changes;
    // Fills `changes` from the set assignments once the table's definition is known, leaving the
    // faulty name in `column`. `change` reads `changes`, so it depends on changeRowsOf calling
    // prepare first.
    auto prepare = [&](const jet::TableDef& def, std::string& column) -> jet::Status {
        JET_ASSIGN(changes, columnValues(def, sets.members, ValueSource::CommandLine, column));
        return jet::Status::ok();
    };
    auto change = [&](jet::Transaction& transaction, const jet::TableDef& def,
                      std::span<const jet::RowId> rows) {
        // Every matched row gets the same changes. The first failing updateRow stops the loop, and
        // its status means the transaction is never committed.
        for (jet::RowId row : rows) JET_TRY(transaction.updateRow(def.name, row, changes));
        return jet::Status::ok();
    };
    return changeRows(path, table, where.members, prepare, change);
}

}  // namespace

Command updateCommand() {
    return {
        .usage =
            {
                .name = "update",
                .synopsis = "FILE TABLE --where COLUMN=VALUE COLUMN=VALUE...",
                .summary = "change the rows where a column has a value",
                .description =
                    "Sets each COLUMN=VALUE after TABLE in every row whose --where column equals\n"
                    "its value, and prints the number of rows changed. With several --where\n"
                    "options a row must match them all.\n"
                    "\n"
                    "VALUE is read as 'jetdb export' writes values: true, false, a number, null\n"
                    "(no value), otherwise text; a date as \"YYYY-MM-DD HH:MM:SS\", a GUID as\n"
                    "{...}, Binary and OLE as base64. Text is matched exactly, letter case too.\n"
                    "\n"
                    "All the rows change in one transaction: an error changes none of them.\n"
                    "\n"
                    "Exit status: 0 done (also when no row matched), 2 wrong arguments, 3 the\n"
                    "file, the table or a value could not be read or written.\n",
                .options = {{"--where", true}},
                .minArguments = 3,
                .maxArguments = SIZE_MAX,
            },
        .run = runUpdate,
    };
}

}  // namespace jetdb
