// Layer check/: the integrity check. Uses indexes/ and the layers below
// it; nothing of create/.
//
// The integrity check of a whole database file: what `jetdb check` runs,
// and what the write side's tests run after every change and every
// simulated crash.
//
//   auto report = jet::checkDatabaseFile("1.mdb");
//   if (!report) { /* the file cannot be opened or read */ }
//   for (const auto& issue : report->issues()) print(issue.text);
//   bool sound = report->isSound();
//
// It checks, as far as the file allows:
//   pages     every page a table's maps, index maps or memo/OLE column maps
//             list is of the kind they need and belongs to that table; no
//             page has two users; the global usage map covers the file and
//             marks free exactly the pages nobody uses; free-space maps are
//             subsets of the owned maps
//   data      the row location table of each data page in use is in order
//             and within the page, and its free space is as the rows leave
//   rows      every live row decodes; the row count of user tables is the
//             number of live rows; overflow headers point to overflow rows
//             of the same table, each of which has exactly one header;
//             memo/OLE values are whole, on their column's LVAL pages,
//             without loops and without two values sharing an LVAL row
//   indexes   see jet/check/integrity_check_indexes.h
//   relationships  every referencing row's key is a referenced row's (see
//             jet/check/integrity_check_relationships.h)
//
// Faults are contradictions; notes are the quirks Access itself leaves in
// sound files (a system table's row count that is off, LVAL rows nobody
// points to, index counters that drift, released pages with old content)
// and indexes whose keys the engine cannot build. The check reads only; it
// never changes the file, and a damaged file gives faults, never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jet/check/integrity_check_report.h"
#include "jet/file.h"
#include "jet/result.h"
#include "jet/sharing/interrupted_change.h"
#include "jet/tables/database_context.h"

namespace jet {

// How far a check has come, for a progress line: told as each table's rows
// begin and every few thousand rows after.
struct CheckProgress {
    size_t tablesDone = 0;
    size_t tables = 0;
    uint64_t rows = 0;  // rows checked so far, of all tables
};
using CheckProgressReport = std::function<void(const CheckProgress&)>;

// Checks the database open in `context`. An error only when a read of the
// file failed (an I/O error); damage of any kind is in the report.
Result<IntegrityReport> checkDatabase(DatabaseContext& context,
                                      const CheckProgressReport& progress = {});

// Opens the file and checks it. An error when it is no database this engine
// opens (the header's refusal) or cannot be read.
Result<IntegrityReport> checkDatabaseFile(std::unique_ptr<File> file,
                                          const CheckProgressReport& progress = {});
// By path, it checks a committed state: a change that a stopped writer left
// half done is rolled back first, or read past where the file cannot be
// written (see interrupted_change.h); `settled` tells which.
Result<IntegrityReport> checkDatabaseFile(const std::string& path,
                                          const CheckProgressReport& progress = {},
                                          InterruptedChange* settled = nullptr);

}  // namespace jet
