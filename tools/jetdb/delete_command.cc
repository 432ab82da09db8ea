// jetdb delete FILE TABLE --where COLUMN=VALUE | --all: removes every row
// where the column equals the value, or with --all every row of the table.
#include <string>

#include "tools/jetdb/commands.h"
#include "tools/jetdb/report.h"
#include "tools/jetdb/row_change.h"

namespace jetdb {

namespace {

int runDelete(const Invocation& invocation) {
    const Assignments where = readAssignments(whereWords(invocation));
    if (!where.error.empty()) return reportUsageError("delete", where.error);
    // A delete without a condition would empty the table: never by omission.
    const bool all = invocation.hasOption("--all");
    if (all && !where.members.empty()) {
        return reportUsageError("delete", "--all and --where exclude each other");
    }
    if (!all && where.members.empty()) {
        return reportUsageError("delete", "--where COLUMN=VALUE or --all is needed");
    }

    auto prepare = [](const jet::TableDef&, std::string&) { return jet::Status::ok(); };
    // One call for all the rows: a row that a cascading delete of another
    // took with it is already gone, not missing.
    auto change = [](jet::Transaction& transaction, const jet::TableDef& def,
                     std::span<const jet::RowId> rows) {
        return transaction.deleteRows(def.name, rows);
    };
    return changeRows(invocation.arguments[0], invocation.arguments[1], where.members, prepare,
                      change);
}

}  // namespace

Command deleteCommand() {
    return {
        .usage =
            {
                .name = "delete",
                .synopsis = "FILE TABLE --where COLUMN=VALUE | --all",
                .summary = "remove the rows where a column has a value",
                .description =
                    "Removes every row of TABLE whose column equals the value, and prints the\n"
                    "number of rows removed. With several --where options a row must match\n"
                    "them all. With --all every row of TABLE is removed (the table itself\n"
                    "stays, empty).\n"
                    "\n"
                    "VALUE is read as 'jetdb export' writes values: true, false, a number, null\n"
                    "(no value), otherwise text; a date as \"YYYY-MM-DD HH:MM:SS\", a GUID as\n"
                    "{...}, Binary and OLE as base64. Text is matched exactly, letter case too.\n"
                    "\n"
                    "All the rows go in one transaction: an error removes none of them.\n"
                    "\n"
                    "Exit status: 0 done (also when no row matched), 2 wrong arguments, 3 the\n"
                    "file, the table or a value could not be read or written.\n",
                .options = {{"--where", true}, {"--all"}},
                .minArguments = 2,
                .maxArguments = 2,
            },
        .run = runDelete,
    };
}

}  // namespace jetdb
