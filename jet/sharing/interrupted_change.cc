/*
 * Settles a change that a crashed writer left half done before the database is read. It tries the
 * journal beside the path first, then the one that another name of the file journals under. For
 * each journal it rolls back under the write lock where the file can be written and writing is
 * allowed, or else points the overlay at the journal's original pages. Every path except a live
 * writer or an error sets how the overlay reads before returning.
 */
#include "jet/sharing/interrupted_change.h"

#include "jet/journal/journal.h"
#include "jet/journal/journal_whereabouts.h"

namespace jet {
namespace {

Result<InterruptedChange> rollBackLocked(FileSystem& fs, const std::string& databasePath,
                                         const std::string& journalPath, File& database,
                                         WriteLock& lock) {
    // The hold is taken before the journal is opened, so its state is judged only while no writer
    // of ours can change it; it lasts until this function returns.
    JET_ASSIGN(WriteLockHold hold, WriteLockHold::take(&lock));
    auto opened = Journal::openExisting(fs, journalPath);
    if (!opened) {
        // Another process ended it while we waited for the lock.
        if (opened.status().code() == Status::Code::NotFound) return InterruptedChange::None;
        return opened.status();
    }
    Journal& journal = *opened;
    // A journal that is no longer hot has nothing left to put right, most likely because another
    // process settled it first.
    if (journal.condition() != JournalCondition::Hot) return InterruptedChange::None;
    JET_ASSIGN(bool own, journal.belongsTo(database));
    if (!own) return InterruptedChange::ForeignJournal;
    // The recovery tells the two outcomes apart: true when it undid the change, false when the
    // change had reached the file whole and was kept.
    auto recovered = journal.recover(database);
    if (!recovered) {
        return recovered.status().withContext(databasePath +
                                              ": cannot recover the change a crash interrupted");
    }
    // Leaving the journal not hot makes the next open return None here instead of recovering a
    // second time.
    JET_TRY(journal.markIdle());
    return *recovered ? InterruptedChange::RolledBack : InterruptedChange::Completed;
}

// The rollback, or nothing (no value) when the file or its folder cannot be
// written: then the caller reads through the journal.
Result<std::optional<InterruptedChange>> tryRollBack(FileSystem& fs,
                                                     const std::string& databasePath,
                                                     const std::string& journalPath,
                                                     LockFile* lockFile,
                                                     const InterruptedChangeOptions& options) {
    // Opening the file for writing is the test of whether a rollback is possible at all.
    auto database = fs.openFile(databasePath, OpenMode::ReadWrite);
    if (!database) return std::optional<InterruptedChange>();
    std::unique_ptr<LockFile> joined;
    if (!lockFile) {
        LockFileOptions lockOptions;
        lockOptions.busyWait = options.busyWait;
        auto join = LockFile::join(databasePath, lockOptions);
        // A join that fails, with an error or a null lock file, gives no value, so the caller
        // falls back to reading through the journal.
        if (!join || !*join) return std::optional<InterruptedChange>();
        joined = std::move(*join);
        lockFile = joined.get();
    }
    auto result = rollBackLocked(fs, databasePath, journalPath, **database, *lockFile);
    // The joined lock file is left only after the rollback has finished, and a failure to leave
    // does not change the result.
    if (joined) (void)joined->leave();
    if (!result) return result.status();
    return std::optional<InterruptedChange>(*result);
}

// settleInterruptedChange() for the journal at `journalPath`.
Result<InterruptedChange> settleJournal(FileSystem& fs, const std::string& databasePath,
                                        const std::string& journalPath, LockFile* lockFile,
                                        JournalOverlayFile& overlay,
                                        const InterruptedChangeOptions& options) {
    JET_ASSIGN(ChangeStamp stamp, Journal::readStamp(fs, journalPath));
    // A zero file id or a stamp with no transaction under way means no change was cut off.
    if (stamp.fileId == 0 || !stamp.inTransaction) {
        overlay.readAsItStands();
        return InterruptedChange::None;
    }
    // A writer at work ends its change itself; readers wait for it.
    JET_ASSIGN(bool writing, LockFile::writerActive(databasePath));
    if (writing) return InterruptedChange::None;
    // A rollback wins when it can be done; when it gives no value, the code goes on to the
    // read-only path below.
    if (options.mayWrite) {
        JET_ASSIGN(auto rolled, tryRollBack(fs, databasePath, journalPath, lockFile, options));
        if (rolled) {
            overlay.readAsItStands();
            return *rolled;
        }
    }
    auto opened = Journal::openForReading(fs, journalPath);
    if (!opened) {
        if (opened.status().code() != Status::Code::NotFound) return opened.status();
        overlay.readAsItStands();
        return InterruptedChange::None;
    }
    // An incomplete journal never let its writer touch the database.
    if (opened->condition() != JournalCondition::Hot) {
        overlay.readAsItStands();
        return InterruptedChange::None;
    }
    JET_ASSIGN(bool own, opened->belongsTo(overlay.database()));
    if (!own) {
        overlay.readAsItStands();
        return InterruptedChange::ForeignJournal;
    }
    auto originals = opened->originals(overlay.database());
    if (!originals) {
        return originals.status().withContext(databasePath +
                                              ": cannot read past the change a crash interrupted");
    }
    // When the new state is already whole in the file, the file reads correctly as it stands.
    if (originals->newStateWhole) {
        overlay.readAsItStands();
        return InterruptedChange::Completed;
    }
    overlay.readAsBefore(std::move(*originals));
    return InterruptedChange::ReadAsBefore;
}

}  // namespace

Result<InterruptedChange> settleInterruptedChange(FileSystem& fs, const std::string& databasePath,
                                                  LockFile* lockFile, JournalOverlayFile& overlay,
                                                  const InterruptedChangeOptions& options) {
    JET_ASSIGN(InterruptedChange settled,
               settleJournal(fs, databasePath, Journal::pathFor(databasePath), lockFile, overlay,
                             options));
    // Only when the first journal settles nothing is the other name's journal tried, so at most
    // two journals are looked at.
    if (settled != InterruptedChange::None) return settled;
    // A writer through another name of the file journals beside that name.
    auto other = otherWritersJournal(overlay.database(), databasePath);
    // Without another writer's journal, the None from the first look stands.
    if (!other) return settled;
    return settleJournal(fs, databasePath, *other, lockFile, overlay, options);
}

}  // namespace jet
