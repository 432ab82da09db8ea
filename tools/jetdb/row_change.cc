/*
 * Turns COLUMN=VALUE words into members and runs the flow that update and delete share. changeRows
 * opens the file for writing, reports any recovery and hands the open database to changeRowsOf.
 * changeRowsOf resolves the table and the --where values, runs the command's prepare step, begins
 * a transaction, selects the matching rows under it, applies the change, commits, and prints the
 * count. Each failure returns through reportFileError with the file, the table and, where known,
 * the column.
 */
#include "tools/jetdb/row_change.h"

#include <cstdio>

#include "tools/jetdb/column_value.h"
#include "tools/jetdb/report.h"
#include "tools/jetdb/row_selection.h"

namespace jetdb {

// Stops at the first word parseAssignment refuses, so `error` names only that word and `members`
// holds just the assignments before it; the caller must check `error` before trusting `members`.
Assignments readAssignments(const std::vector<std::string>& words) {
    Assignments result;
    for (const auto& word : words) {
        auto assignment = parseAssignment(word);
        if (!assignment) {
            result.error = "'" + word + "' is not COLUMN=VALUE";
            return result;
        }
        result.members.push_back({assignment->column, assignment->value});
    }
    return result;
}

// Keeps every --where option, repeated ones included, in the order the invocation holds them;
// other options are skipped.
std::vector<std::string> whereWords(const Invocation& invocation) {
    std::vector<std::string> words;
    for (const auto& [name, value] : invocation.options) {
        if (name == "--where") words.push_back(value);
    }
    return words;
}

int changeRows(const std::string& path, const std::string& table,
               const std::vector<JsonMember>& where, const PrepareChange& prepare,
               const RowChange& change) {
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    auto db = jet::Database::open(path, options);
    if (!db) return reportFileError({path}, db.status());
    reportRecovery(path, (*db)->recovery());
    return changeRowsOf(**db, path, table, where, prepare, change);
}

int changeRowsOf(jet::Database& database, const std::string& path, const std::string& table,
                 const std::vector<JsonMember>& where, const PrepareChange& prepare,
                 const RowChange& change) {
    auto def = database.tableDef(table);
    if (!def) return reportFileError({path, table}, def.status());

    std::string column;
    // On failure columnValues leaves the offending name in `column`, which goes into the error
    // place so the message names that column.
    auto conditions = columnValues(*def, where, ValueSource::CommandLine, column);
    if (!conditions) return reportFileError({path, def->name, column}, conditions.status());
    // Runs before the transaction begins, so a bad value among the command's own assignments fails
    // without taking the write lock.
    if (auto prepared = prepare(*def, column); !prepared) {
        return reportFileError({path, def->name, column}, prepared);
    }
    // The rows are chosen under the write lock the transaction holds, so no
    // other writer's commit can come between the choice and the change.
    auto transaction = database.beginTransaction();
    if (!transaction) return reportFileError({path, def->name}, transaction.status());
    auto rows = selectRows(database, *def, *conditions);
    if (!rows) return reportFileError({path, def->name}, rows.status());

    // With no matching row nothing is changed or committed, yet the count 0 is still printed and
    // the exit is kExitDone.
    if (!rows->empty()) {
        if (auto status = change(**transaction, *def, *rows); !status) {
            const ErrorPlace place{path, def->name};
            // The engine's leading file and table are stripped so the place is not named twice,
            // and the suffix tells the user the transaction was never committed.
            return reportFileError(
                place, std::string(withoutPlace(status.message(), place)) + "; no row was changed");
        }
        if (auto status = (*transaction)->commit(); !status) {
            return reportFileError({path, def->name}, status);
        }
    }
    std::printf("%zu\n", rows->size());
    // A failed flush of standard output turns into a file error with no place instead of
    // kExitDone.
    return std::fflush(stdout) == 0 ? kExitDone : reportFileError({}, "cannot write the output");
}

}  // namespace jetdb
