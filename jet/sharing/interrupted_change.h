// A change that a writer left half done when it stopped (its journal hot,
// its write lock free): every open, and every look of an open cursor, ends
// it before reading, so no reader sees a state that was never committed.
// Where the database and its folder can be written, it is rolled back under
// the write lock (or kept, when it reached the file whole) as the next
// writer would. Where they cannot (a read-only file, folder or medium), the
// file is read through the journal: its original pages stand in for the
// database's, and nothing is written.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "jet/file_system.h"
#include "jet/journal/journal_overlay_file.h"
#include "jet/result.h"
#include "jet/sharing/lock_file.h"

namespace jet {

enum class InterruptedChange {
    None,            // no change was cut off, or its writer is still at work
    RolledBack,      // the file is back to its state before the change
    Completed,       // the change had reached the file whole; it was kept (or is
                     // read so, where the file cannot be written)
    ReadAsBefore,    // the file cannot be written: read as it was before the change
    ForeignJournal,  // the journal belongs to another copy of the file (restored or
                     // replaced since): not applied, the file read as it stands
};

struct InterruptedChangeOptions {
    // How long the rollback waits for the write lock.
    std::chrono::milliseconds busyWait{5000};
    // False: only read through the journal, never roll back.
    bool mayWrite = true;
};

// `fs` opens the database and its journal by `databasePath`; `lockFile` is
// the caller's own when it has joined one, otherwise one is joined for the
// rollback and left again. `overlay` is the caller's file over the database:
// it reads through the journal after ReadAsBefore and as the file stands
// otherwise. An error when the journal cannot be read or, of the first
// format, does not fit the database.
Result<InterruptedChange> settleInterruptedChange(FileSystem& fs, const std::string& databasePath,
                                                  LockFile* lockFile, JournalOverlayFile& overlay,
                                                  const InterruptedChangeOptions& options = {});

}  // namespace jet
