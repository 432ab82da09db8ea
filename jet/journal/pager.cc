/*
 * Serialises the transactions of one open database and prepares each one before handing it out.
 * begin() takes the in-process turn (enterProcess), then the shared WriteLock when one is given.
 * beginLocked() then opens the journal, rolls back a hot journal that belongs to the file and any
 * hot journal of another name the file's tag points to, marks the journal idle and checks the
 * file's length. The returned PageTransaction keeps the turn and the lock until it calls
 * transactionEnded(). close() does its work only once: it either removes the idle journal under
 * the same turn and lock, or only syncs the kept one.
 */
#include "jet/journal/pager.h"

#include "jet/io/resolved_path.h"
#include "jet/journal/journal_whereabouts.h"

namespace jet {
namespace {

// Accepts powers of two from 512 to 65536: 4096 & 4095 is 0 and passes, while 4095 & 4094 is not.
// The lower bound also keeps out 0, which the bit test alone would let through.
bool isPageSize(uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

}  // namespace

Result<std::unique_ptr<Pager>> Pager::create(FileSystem& fs, File& database,
                                             std::string databasePath, uint32_t pageSize,
                                             PagerOptions options) {
    // Checked before construction, so every Pager has a page size that beginLocked() can divide
    // the file length by.
    if (!isPageSize(pageSize)) {
        return Status::invalidArgument(databasePath + ": " + std::to_string(pageSize) +
                                       " is not a page size");
    }
    return std::unique_ptr<Pager>(
        new Pager(fs, database, std::move(databasePath), pageSize, options));
}

// Members are initialised in declaration order. databasePath_ is filled before resolvedName_ reads
// it, and resolvedName_ before journalPath_ is built from it, so the moved-from parameter is never
// read.
Pager::Pager(FileSystem& fs, File& database, std::string databasePath, uint32_t pageSize,
             PagerOptions options)
    : fs_(fs),
      database_(database),
      databasePath_(std::move(databasePath)),
      resolvedName_(resolvedPath(databasePath_)),
      journalPath_(Journal::besideResolved(resolvedName_)),
      pageSize_(pageSize),
      options_(options) {}

// close() works only once, so after an explicit close() this returns at once; any error is dropped
// here.
Pager::~Pager() {
    (void)close();
}

Status Pager::enterProcess() {
    std::unique_lock lock(mutex_);
    // The same thread asking again is refused, since it would wait forever on the turn it already
    // holds.
    if (busy_ && owner_ == std::this_thread::get_id()) {
        return Status::invalidArgument(databasePath_ +
                                       ": a transaction is already open in this thread");
    }
    free_.wait(lock, [this] { return !busy_; });
    busy_ = true;
    owner_ = std::this_thread::get_id();
    return Status::ok();
}

// Notifies after the mutex is released; one waiter is enough, as only one can hold the turn.
void Pager::leaveProcess() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        owner_ = {};
    }
    free_.notify_one();
}

Result<PageTransaction> Pager::begin() {
    // close() sets closed_ before it waits for the turn, so any begin() after that is refused
    // here.
    if (closed_) return Status::invalidArgument(databasePath_ + ": the database is closed");
    JET_TRY(enterProcess());
    if (options_.writeLock) {
        Status locked = options_.writeLock->acquire();
        if (!locked) {
            // Only the turn was taken, so only the turn is given back; transactionEnded() would
            // release a lock never acquired.
            leaveProcess();
            return locked;
        }
    }
    auto transaction = beginLocked();
    // A failed beginLocked() left no transaction to end, so the page locks, the WriteLock and the
    // turn are released here. On success, the transaction releases them through
    // transactionEnded().
    if (!transaction) transactionEnded();
    return transaction;
}

Result<PageTransaction> Pager::beginLocked() {
    JET_ASSIGN(Journal journal, Journal::openForWriting(fs_, journalPath_));
    // Reset at each attempt, so foreignJournal() reflects the latest begin(); recoverHot() sets it
    // again if the journal still belongs to another copy.
    foreignJournal_ = false;
    if (journal.condition() == JournalCondition::Hot) JET_TRY(recoverHot(journal));
    // Read at every transaction: a writer through another name may have
    // taken the tag since our last one.
    WriterTag tag = readWriterTag(database_, resolvedName_);
    tagOurs_ = tag.ours;
    if (tag.otherName) JET_TRY(recoverOtherNamesJournal(*tag.otherName));
    if (journal.condition() != JournalCondition::Idle) {
        // Flagged before markIdle() writes its header, so close() syncs the journal later if it is
        // kept.
        journalUnsynced_ = true;
        JET_TRY(journal.markIdle());
    }

    JET_ASSIGN(uint64_t length, database_.size());
    // With 4096-byte pages, a length of 12288 is 3 pages, while 12289 is refused: a partial page
    // cannot be read as one.
    if (length % pageSize_ != 0) {
        return Status::corruption(databasePath_ + ": the file's length (" + std::to_string(length) +
                                  " bytes) is not a whole number of " + std::to_string(pageSize_) +
                                  "-byte pages");
    }
    // Page numbers are uint32_t, so pages past UINT32_MAX could not be named.
    if (length / pageSize_ > UINT32_MAX) {
        return Status::notSupported(databasePath_ + ": the file has more pages than can be named");
    }
    return PageTransaction(*this, std::move(journal), pageSize_, length);
}

Status Pager::recoverHot(Journal& journal) {
    // Another writer died in the middle of its transaction; its journal is
    // left as it is when the file is no longer the one it changed.
    JET_ASSIGN(bool own, journal.belongsTo(database_));
    if (!own) {
        foreignJournal_ = true;
        return journal.notItsFile(database_);
    }
    auto recovered = journal.recover(database_);
    if (!recovered) {
        return recovered.status().withContext(databasePath_ +
                                              ": cannot recover the change a crash interrupted");
    }
    // recover() yields true when it rolled back; takeRolledBack() reports that once.
    if (*recovered) rolledBack_ = true;
    return Status::ok();
}

Status Pager::recoverOtherNamesJournal(const std::string& otherName) {
    // Left as a rollback through its own name leaves it: idle, for the
    // change stamps of that name's readers.
    auto opened = Journal::openExisting(fs_, Journal::pathFor(otherName));
    if (!opened) {
        // No journal under the other name, so nothing was left half done there.
        if (opened.status().code() == Status::Code::NotFound) return Status::ok();
        return opened.status();
    }
    Journal& journal = *opened;
    // Unreadable and idle journals are left untouched; any other condition is recovered if hot and
    // then marked idle.
    if (journal.condition() == JournalCondition::Unreadable ||
        journal.condition() == JournalCondition::Idle) {
        return Status::ok();
    }
    if (journal.condition() == JournalCondition::Hot) JET_TRY(recoverHot(journal));
    return journal.markIdle();
}

Status Pager::claimJournal() {
    // tagOurs_ is reread from the file at every beginLocked(), so the tag is rewritten only when
    // another name took it since.
    if (tagOurs_) return Status::ok();
    JET_TRY(recordWriterName(database_, resolvedName_));
    tagOurs_ = true;
    return Status::ok();
}

Status Pager::lockPages(std::span<const uint32_t> pages) {
    // Without a WriteLock, no other process is assumed to write the file, so there is nothing to
    // lock.
    if (!options_.writeLock) return Status::ok();
    return options_.writeLock->lockPages(pages);
}

void Pager::transactionEnded() {
    // Page locks are released before the WriteLock, since lockPages() holds only between acquire()
    // and release(). The turn is freed last, so the next thread starts with both released.
    if (options_.writeLock) {
        options_.writeLock->unlockPages();
        options_.writeLock->release();
    }
    leaveProcess();
}

Result<ChangeStamp> Pager::changeStamp() {
    return Journal::readStamp(fs_, journalPath_);
}

Status Pager::syncKeptJournal() {
    if (!journalUnsynced_) return Status::ok();
    // No lock: a sync changes nothing another process could see.
    auto journal = fs_.openFile(journalPath_, OpenMode::ReadOnly);
    if (!journal) {
        // A removed journal has no header left to sync.
        if (journal.status().code() == Status::Code::NotFound) return Status::ok();
        return journal.status();
    }
    JET_TRY((*journal)->sync());
    journalUnsynced_ = false;
    return Status::ok();
}

Status Pager::close() {
    if (closed_.exchange(true)) return Status::ok();
    // A kept journal holds other processes' change stamps, so it is only synced, without taking
    // the turn or the lock.
    if (!options_.removeJournalOnClose) return syncKeptJournal();
    // Waits for another thread's open transaction to end, so the journal is not removed under it.
    JET_TRY(enterProcess());
    Status result = [this]() -> Status {
        // The hold releases the WriteLock when the lambda returns, before leaveProcess() below.
        JET_ASSIGN(WriteLockHold hold, WriteLockHold::take(options_.writeLock));
        JET_ASSIGN(bool exists, fs_.fileExists(journalPath_));
        if (!exists) return Status::ok();
        {
            JET_ASSIGN(Journal journal, Journal::openExisting(fs_, journalPath_));
            // A hot journal stays for the next open to roll back.
            if (journal.condition() == JournalCondition::Hot) return Status::ok();
        }
        Status removed = fs_.removeFile(journalPath_);
        // Gone between the existence check and the removal: the outcome is the same.
        if (removed.code() == Status::Code::NotFound) return Status::ok();
        JET_TRY(removed);
        // Gone for good: the journal must not come back after a power cut
        // with the hot header of the last transaction, whose idle one was
        // never synced, once the file has been changed further.
        journalUnsynced_ = false;
        return fs_.syncFolderOf(journalPath_);
    }();
    // Reached whatever the lambda returned, so the turn is always given back.
    leaveProcess();
    return result;
}

}  // namespace jet
