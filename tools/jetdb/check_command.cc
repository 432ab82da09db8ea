// jetdb check FILE: the integrity check of the whole file. One line per
// finding on standard output, faults first, then a summary line:
//
//   fault: page 12 (data page of table "Cards"): its free space says 80 bytes, its rows leave 76
//   note: table "MSysACEs": its definition counts 12 rows, the table holds 9 (...)
//   cards.mdb: 1 fault, 1 note
//
// Exit status 0 when no fault is found (notes are Access's own quirks), 1
// with faults, 3 when the file cannot be opened or read.
#include <string>

#include "jet/check/integrity_check.h"
#include "jet/file_system.h"
#include "jet/journal/journal.h"
#include "tools/jetdb/commands.h"
#include "tools/jetdb/output.h"
#include "tools/jetdb/progress_line.h"
#include "tools/jetdb/report.h"

namespace jetdb {

namespace {

// Puts the count before its noun and forms the plural by adding "s" unless a plural is given:
// counted(1, "row") gives "1 row", counted(0, "fault") gives "0 faults", and counted(2, "index
// entry", "index entries") gives "2 index entries".
std::string counted(uint64_t count, const std::string& one, const std::string& many = "") {
    return std::to_string(count) + " " + (count == 1 ? one : many.empty() ? one + "s" : many);
}

// A finding stays on its line whatever names it quotes.
void appendOneLine(std::string& out, const std::string& text) {
    // Each carriage return and line feed becomes a space, so "Ca\nrds" prints as "Ca rds"; every
    // other byte passes through unchanged.
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

// Which committed state was checked, when a stopped writer left a change
// half done.
std::string settledNote(const std::string& path, jet::InterruptedChange settled) {
    // Completed, RolledBack, ReadAsBefore and ForeignJournal each get their own wording; None
    // falls through to the empty string, which runCheck reads as "nothing was interrupted".
    switch (settled) {
        case jet::InterruptedChange::RolledBack:
            return path +
                   ": a change cut off when its program stopped was rolled back; the state "
                   "before it was checked";
        case jet::InterruptedChange::Completed:
            return path +
                   ": a change cut off when its program stopped had reached the file whole "
                   "and was kept; that state was checked";
        case jet::InterruptedChange::ReadAsBefore:
            return path +
                   ": holds part of a change cut off when its program stopped, and cannot be "
                   "written to roll it back; the state before it was checked, read through " +
                   jet::Journal::pathFor(path);
        case jet::InterruptedChange::ForeignJournal:
            return path + ": the journal " + jet::Journal::pathFor(path) +
                   " left by a change cut off when its program stopped belongs to another copy "
                   "of the file and was not applied; the file was checked as it stands";
        case jet::InterruptedChange::None:
            break;
    }
    return "";
}

// arguments[0] exists because checkCommand's usage asks for exactly one argument.
int runCheck(const Invocation& invocation) {
    const std::string& path = invocation.arguments[0];
    ProgressLine progress;
    jet::InterruptedChange settled = jet::InterruptedChange::None;
    auto report = jet::checkDatabaseFile(
        path,
        [&progress](const jet::CheckProgress& done) {
            // The callback may come often; due() decides when the line is redrawn. tablesDone + 1
            // names the table under way, so the first one shows as "table 1 of N".
            if (!progress.due()) return;
            progress.show("jetdb check: table " + std::to_string(done.tablesDone + 1) + " of " +
                          std::to_string(done.tables) + ", " + counted(done.rows, "row") +
                          " checked");
        },
        &settled);
    // The progress line is ended before anything else is written, whether the check succeeded or
    // failed.
    progress.finish();
    if (!report) return reportFileError({path}, report.status());
    // Only RolledBack, ReadAsBefore and ForeignJournal are reported here; Completed gets only the
    // note printed below, and None gets nothing.
    if (settled == jet::InterruptedChange::RolledBack) {
        reportRecovery(path, jet::OpenRecovery::RolledBack);
    } else if (settled == jet::InterruptedChange::ReadAsBefore) {
        reportRecovery(path, jet::OpenRecovery::ReadAsBefore);
    } else if (settled == jet::InterruptedChange::ForeignJournal) {
        reportRecovery(path, jet::OpenRecovery::ForeignJournal);
    }

    LineOutput out;
    // Each finding is one line: its kind prefix, then its text with line breaks flattened. The
    // status from ending the line tells whether output still works.
    auto print = [&](const char* kind, const std::string& text) {
        out.buffer() += kind;
        appendOneLine(out.buffer(), text);
        return out.endLine();
    };
    // written keeps the first failed write. Once it is not ok, every later print is skipped, so
    // one broken output gives one error and not a chain of them.
    jet::Status written;
    for (const auto& issue : report->faults()) {
        if (written.isOk()) written = print("fault: ", issue.text);
    }
    // The report may list fewer faults than it counted, and the rest become one line: with 120
    // counted and 100 listed, it prints "... and 20 more faults".
    const size_t unlistedFaults = report->faultCount() - report->faults().size();
    if (unlistedFaults > 0 && written.isOk()) {
        written = print("fault: ", "... and " + counted(unlistedFaults, "more fault"));
    }
    const std::string note = settledNote(path, settled);
    // The interrupted-change note comes first among the notes and is added to the note total on
    // the summary line.
    const bool interrupted = !note.empty();
    if (interrupted && written.isOk()) written = print("note: ", note);
    for (const auto& issue : report->notes()) {
        if (written.isOk()) written = print("note: ", issue.text);
    }
    const size_t unlistedNotes = report->noteCount() - report->notes().size();
    if (unlistedNotes > 0 && written.isOk()) {
        written = print("note: ", "... and " + counted(unlistedNotes, "more note"));
    }
    if (written.isOk()) {
        const jet::IntegrityCoverage& seen = report->coverage();
        // The summary line has no prefix: with 1 fault, 2 notes and an interruption note it reads
        // "cards.mdb: 1 fault, 3 notes (checked ...)".
        written = print("", path + ": " + counted(report->faultCount(), "fault") + ", " +
                                counted(report->noteCount() + (interrupted ? 1 : 0), "note") +
                                " (checked " + counted(seen.pages, "page") + ", " +
                                counted(seen.tables, "table") + ", " + counted(seen.rows, "row") +
                                ", " + counted(seen.longValues, "long value") + ", " +
                                counted(seen.indexEntries, "index entry", "index entries") + ")");
    }
    // The buffered lines are flushed last, and a failed flush is reported in the same way as a
    // failed line.
    if (written.isOk()) written = out.flush();
    if (!written) return reportFileError({}, written);
    // This is reached only when all output was written; isSound() chooses between exit status 0
    // and 1.
    return report->isSound() ? kExitDone : kExitFaultsFound;
}

}  // namespace

// The command takes exactly one argument and no options besides --help; the description is what
// "jetdb check --help" prints after its usage line.
Command checkCommand() {
    return {
        .usage =
            {
                .name = "check",
                .synopsis = "FILE",
                .summary = "check the integrity of the whole file",
                .description =
                    "Checks the whole of FILE without changing it: page types and owners, the\n"
                    "page maps, the free space of every data page, row counts, overflow rows,\n"
                    "memo and OLE values, and every index entry against its row.\n"
                    "\n"
                    "Prints one line per finding, faults first (\"fault: ...\"), then notes\n"
                    "(\"note: ...\": quirks that Access itself leaves in sound files, and\n"
                    "indexes whose keys cannot be verified), then a count of both.\n"
                    "\n"
                    "When standard error is a terminal and the check takes over a second, a\n"
                    "line there shows how far it has come.\n"
                    "\n"
                    "Exit status: 0 no fault found, 1 faults found, 3 the file cannot be read.\n",
                .options = {},
                .minArguments = 1,
                .maxArguments = 1,
            },
        .run = runCheck,
    };
}

}  // namespace jetdb
