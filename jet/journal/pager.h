// Layer journal/: the rollback journal, crash recovery and the pager that
// commits pages through it. Uses util/, codec/, io/.
//
// Atomic, durable page changes for one open database: the layer between the
// write side (which knows what pages mean) and the file. The write side takes
// a PageTransaction, reads and writes whole pages through it and commits.
//
//   JET_ASSIGN(auto pager, Pager::create(posixFileSystem(), file, "1.mdb", 4096));
//   JET_ASSIGN(auto tx, pager->begin());
//   JET_TRY(tx.write(17, newPage));
//   JET_ASSIGN(uint32_t added, tx.appendPage(emptyDataPage));
//   JET_TRY(tx.commit());
//
// One transaction at a time: begin() waits while another thread's transaction
// is open, and takes the WriteLock (other processes) when one is given. It
// then rolls back whatever a crashed writer left in the journal, so a change
// never builds on half of another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "jet/file.h"
#include "jet/file_system.h"
#include "jet/journal/journal.h"
#include "jet/journal/page_transaction.h"
#include "jet/journal/write_lock.h"
#include "jet/result.h"

namespace jet {

struct PagerOptions {
    // Shared with other processes; none means no other process writes the file.
    WriteLock* writeLock = nullptr;
    // Removes the (idle) journal when the Pager closes. Leave it while other
    // processes have the database open: their ChangeStamps live in it.
    bool removeJournalOnClose = true;
};

class Pager {
  public:
    // `database` is the open database file (read-write) and must outlive the
    // Pager; `databasePath` names it in `fs`, where the journal goes beside it.
    static Result<std::unique_ptr<Pager>> create(FileSystem& fs, File& database,
                                                 std::string databasePath, uint32_t pageSize,
                                                 PagerOptions options = {});
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    Result<PageTransaction> begin();

    // Changes whenever a transaction of any process ends or begins; compare
    // with the stamp a cache was filled under. Read without a lock.
    Result<ChangeStamp> changeStamp();

    // Whether close() removes the idle journal; decided by the last user.
    void setRemoveJournalOnClose(bool remove) { options_.removeJournalOnClose = remove; }
    // Removes the idle journal (see PagerOptions) and syncs its folder, or
    // syncs the idle header that the last transaction left in the journal
    // it keeps (journal.h, rule 4). Also done on destruction, where an error
    // goes unreported.
    Status close();

    // True once after a begin() rolled back what a crashed writer left.
    bool takeRolledBack() { return rolledBack_.exchange(false); }
    // True while begin() refuses because the hot journal beside the database
    // belongs to another copy of it (Journal::notItsFile()).
    bool foreignJournal() const { return foreignJournal_; }

    uint32_t pageSize() const { return pageSize_; }
    const std::string& databasePath() const { return databasePath_; }
    const std::string& journalPath() const { return journalPath_; }

  private:
    friend class PageTransaction;
    Pager(FileSystem& fs, File& database, std::string databasePath, uint32_t pageSize,
          PagerOptions options);

    Status enterProcess();
    void leaveProcess();
    Result<PageTransaction> beginLocked();
    Status syncKeptJournal();
    // Ends a change left half done in the journal of another name of the
    // file, as the file's tag tells (journal_whereabouts.h).
    Status recoverOtherNamesJournal(const std::string& otherName);
    // Rolls back (or keeps, when whole) the transaction of a hot journal
    // that proves it belongs to the database; refuses one that does not.
    Status recoverHot(Journal& journal);
    // Called by a transaction before its journal first holds it: the file's
    // tag then leads every other name of the file to our journal.
    Status claimJournal();
    // Called by a transaction as it commits: other programs' readers and
    // writers of these pages are kept out until it ends.
    Status lockPages(std::span<const uint32_t> pages);
    // Called by a transaction as it ends.
    void transactionEnded();

    FileSystem& fs_;
    File& database_;
    std::string databasePath_;
    std::string resolvedName_;  // the name the journal's is made from
    std::string journalPath_;
    uint32_t pageSize_;
    PagerOptions options_;
    std::atomic<bool> closed_ = false;
    std::atomic<bool> rolledBack_ = false;
    std::atomic<bool> foreignJournal_ = false;
    // A header this Pager wrote to the journal may not be on the disk yet.
    std::atomic<bool> journalUnsynced_ = false;
    // The file's tag named our journal when this transaction began.
    bool tagOurs_ = false;

    std::mutex mutex_;
    std::condition_variable free_;
    bool busy_ = false;
    std::thread::id owner_;
};

}  // namespace jet
