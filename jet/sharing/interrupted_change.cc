#include "jet/sharing/interrupted_change.h"

#include "jet/journal/journal.h"

namespace jet {
namespace {

Result<InterruptedChange> rollBackLocked(FileSystem& fs, const std::string& databasePath,
                                         File& database, WriteLock& lock) {
    JET_ASSIGN(WriteLockHold hold, WriteLockHold::take(&lock));
    auto opened = Journal::openExisting(fs, Journal::pathFor(databasePath));
    if (!opened) {
        // Another process ended it while we waited for the lock.
        if (opened.status().code() == Status::Code::NotFound) return InterruptedChange::None;
        return opened.status();
    }
    Journal& journal = *opened;
    if (journal.condition() != JournalCondition::Hot) return InterruptedChange::None;
    JET_ASSIGN(bool own, journal.belongsTo(database));
    if (!own) return InterruptedChange::ForeignJournal;
    auto recovered = journal.recover(database);
    if (!recovered) {
        return recovered.status().withContext(databasePath +
                                              ": cannot recover the change a crash interrupted");
    }
    JET_TRY(journal.markIdle());
    return *recovered ? InterruptedChange::RolledBack : InterruptedChange::Completed;
}

// The rollback, or nothing (no value) when the file or its folder cannot be
// written: then the caller reads through the journal.
Result<std::optional<InterruptedChange>> tryRollBack(FileSystem& fs,
                                                     const std::string& databasePath,
                                                     LockFile* lockFile,
                                                     const InterruptedChangeOptions& options) {
    auto database = fs.openFile(databasePath, OpenMode::ReadWrite);
    if (!database) return std::optional<InterruptedChange>();
    std::unique_ptr<LockFile> joined;
    if (!lockFile) {
        LockFileOptions lockOptions;
        lockOptions.busyWait = options.busyWait;
        auto join = LockFile::join(databasePath, lockOptions);
        if (!join || !*join) return std::optional<InterruptedChange>();
        joined = std::move(*join);
        lockFile = joined.get();
    }
    auto result = rollBackLocked(fs, databasePath, **database, *lockFile);
    if (joined) (void)joined->leave();
    if (!result) return result.status();
    return std::optional<InterruptedChange>(*result);
}

}  // namespace

Result<InterruptedChange> settleInterruptedChange(FileSystem& fs, const std::string& databasePath,
                                                  LockFile* lockFile, JournalOverlayFile& overlay,
                                                  const InterruptedChangeOptions& options) {
    const std::string journalPath = Journal::pathFor(databasePath);
    JET_ASSIGN(ChangeStamp stamp, Journal::readStamp(fs, journalPath));
    if (stamp.fileId == 0 || !stamp.inTransaction) {
        overlay.readAsItStands();
        return InterruptedChange::None;
    }
    // A writer at work ends its change itself; readers wait for it.
    JET_ASSIGN(bool writing, LockFile::writerActive(databasePath));
    if (writing) return InterruptedChange::None;
    if (options.mayWrite) {
        JET_ASSIGN(auto rolled, tryRollBack(fs, databasePath, lockFile, options));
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
    if (originals->newStateWhole) {
        overlay.readAsItStands();
        return InterruptedChange::Completed;
    }
    overlay.readAsBefore(std::move(*originals));
    return InterruptedChange::ReadAsBefore;
}

}  // namespace jet
