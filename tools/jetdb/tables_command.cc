// jetdb tables FILE: the user tables, one name a line, in catalog order.
#include "jet/database.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/output.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

// Opens FILE, reports any recovery, then writes each name from tableNames() on its own line
// through LineOutput. Open and listing failures name the file; output failures name no place.
int runTables(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    auto db = jet::Database::open(path);
    if (!db) return reportFileError({path}, db.status());
    reportRecovery(path, (*db)->recovery());
    auto names = (*db)->tableNames();
    if (!names) return reportFileError({path}, names.status());

    LineOutput out;
    for (const auto& name : *names) {
        out.buffer() += name;
        // A failed endLine stops the loop at that name and exits with a file error, so the
        // remaining names are not written.
        if (auto status = out.endLine(); !status) return reportFileError({}, status);
    }
    if (auto status = out.flush(); !status) return reportFileError({}, status);
    return kExitDone;
}

}  // namespace

// Exactly one argument, FILE, which runTables reads as arguments[0].
Command tablesCommand() {
    return {
        .usage =
            {
                .name = "tables",
                .synopsis = "FILE",
                .summary = "list the user tables",
                .description =
                    "Lists the user tables of FILE, one name a line, in the order of the\n"
                    "database's catalog. System tables and saved queries are left out.\n",
                .options = {},
                .minArguments = 1,
                .maxArguments = 1,
            },
        .run = runTables,
    };
}

}  // namespace jetdb
