// Layer sharing/: locks and change detection between processes sharing a
// file. Uses pages/ and the layers below it.
//
// Notices changes other processes make to an open database, so that cached
// pages never outlive them. Reads go optimistically: whatever was read since
// the last look stands if one look after the read finds the file unchanged
// since then. Otherwise the reader looks properly (beforeRead: waiting while
// another process writes, dropping the cache if the file changed) and reads
// again, so it never keeps half of a change.
//
// The change stamp is the journal's header: every transaction of every
// writer changes it before its first write to the database and again after
// its last, and a new journal file gets a new random id. On a local file
// system the journal is kept open (journal_header_view.h), so the look after
// a read is one read of the header's first bytes. Where there is no journal
// yet, the look asks whether one has appeared: on a local file system by one
// fstat of the folder (folder_watch.h), otherwise by looking the journal's
// path up. Now
// and then, and whenever a proper look is taken, the database file's
// identity, size and modification time are compared as well: they catch what
// bypasses the journal (the file copied over, the journal deleted by hand,
// the folder swapped for another).
//
// A writer through another name of the file (a hard link elsewhere, a bind
// mount) journals beside that name, which the file's tag tells
// (journal_whereabouts.h). Every full look reads the tag (one extended
// attribute read) and, while it names another name of the file, every look
// watches that name's journal header as well as our own. Between full looks
// the tag is read again only while the file has more than one name (its
// link count at the last full look): a file with one name gains a writer
// through another only by a bind mount of the file itself, whose first
// commit the next full look then notices, as before there were tags. This
// keeps a move of everyone else at one read of a journal header.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "jet/io/file_identity.h"
#include "jet/journal/journal.h"
#include "jet/pages/page_cache.h"
#include "jet/result.h"
#include "jet/sharing/folder_watch.h"
#include "jet/sharing/interrupted_change.h"
#include "jet/sharing/journal_header_view.h"

namespace jet {

class ChangeWatch {
  public:
    // `databasePath` is a file of the operating system; the journal is
    // looked for beside it.
    ChangeWatch(std::string databasePath, std::chrono::milliseconds busyWait);

    // A proper look: waits (bounded) while another process writes the file,
    // then drops `pages` if the file changed since the last look.
    Status beforeRead(PageCache& pages);
    // True when the file may have changed since the last look, so what was
    // read since may mix two states. Usually costs no system call.
    Result<bool> changedSinceLook();
    // After a commit of this process that ended with the journal at `ours`:
    // if the journal still shows it, no one else wrote since our transaction
    // began (we held the write lock throughout), so the cache, with the pages
    // we wrote dropped from it, is the file as it is, and stays.
    Status adoptOwnCommit(const ChangeStamp& ours);

    // Where a look finds a change whose writer has stopped, it is ended
    // (see interrupted_change.h) over `overlay`, the file the cache reads,
    // with `lockFile` when the open has joined one (null otherwise; it must
    // outlive the watch or be taken back by calling this again). Without it
    // such a change waits for the next writer and the file is read as it
    // stands.
    void settleInterruptedChanges(JournalOverlayFile* overlay, LockFile* lockFile,
                                  InterruptedChangeOptions options) {
        overlay_ = overlay;
        lockFile_ = lockFile;
        settleOptions_ = options;
    }
    // For an open that leaves its lock file while cursors still read.
    void forgetLockFile() { lockFile_ = nullptr; }
    // What the latest settling did (None before any).
    InterruptedChange lastSettled() const { return lastSettled_; }

    // Grows each time the cache was dropped: whoever keeps what it read from
    // pages (a table's page map, the catalog) reloads it when this moves.
    uint64_t generation() const { return generation_; }

    // Reads made again at most this often before giving up as busy.
    static constexpr int kReadAttempts = 50;
    // How stale a change that bypasses the journal may go unnoticed.
    static constexpr std::chrono::milliseconds kFullLookEvery{100};
    Status busyError() const;

  private:
    struct DatabaseIdentity {
        FileIdentity file;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
        uint64_t links = 1;  // names the file has in its file system

        bool operator==(const DatabaseIdentity&) const = default;
    };

    struct Look {
        JournalHeaderView::Found journal = JournalHeaderView::Found::Missing;
        JournalSector sector{};  // as found, when journal is Sector
        ChangeStamp stamp;       // in a transaction also when the header is unsound
        DatabaseIdentity database;
        // The same of the journal of the other name the file's tag leads to,
        // when it leads to one.
        std::string otherName;
        JournalHeaderView::Found otherJournal = JournalHeaderView::Found::Missing;
        JournalSector otherSector{};
        ChangeStamp otherStamp;

        bool inTransaction() const { return stamp.inTransaction || otherStamp.inTransaction; }
        // A journal holds a transaction (whose writer may have stopped).
        bool journalInTransaction() const {
            return (stamp.inTransaction && stamp.fileId != 0) ||
                   (otherStamp.inTransaction && otherStamp.fileId != 0);
        }
        // The sectors' bytes aside: the stamps say all that matters.
        bool sameState(const Look& other) const {
            return journal == other.journal && stamp == other.stamp && database == other.database &&
                   otherName == other.otherName && otherJournal == other.otherJournal &&
                   otherStamp == other.otherStamp;
        }
    };

    Result<Look> lookNow();
    // Fills the other name's part of `look`.
    Status lookAtOtherJournal(Look& look);
    // The other name of the file its tag leads to, or empty.
    std::string taggedOtherName();
    // Whether the tag or the other name's journal moved since the last look.
    Result<bool> otherChangedSinceLook();
    // Whether a journal may have appeared since the last look found none.
    bool journalMayHaveAppeared();
    // changedSinceLook() while the last look found a transaction whose writer
    // had gone: a writer that comes may be putting pages back right now.
    Result<bool> changedSinceDeadWriter();
    Result<bool> changedSinceFullLook();
    void lookedFully();

    std::string databasePath_;
    std::string resolvedName_;
    JournalHeaderView journal_;
    std::unique_ptr<JournalHeaderView> otherJournal_;  // while the tag leads to one
    std::chrono::milliseconds busyWait_;
    Look known_;
    bool looked_ = false;
    int64_t nextFullLookNs_ = 0;  // on the coarse monotonic clock
    std::unique_ptr<FolderWatch> folder_;
    bool folderOpened_ = false;
    // The folder's note tells of a journal made since the journal was last
    // found missing.
    bool folderTellsJournal_ = false;
    uint64_t generation_ = 0;
    JournalOverlayFile* overlay_ = nullptr;
    LockFile* lockFile_ = nullptr;
    InterruptedChangeOptions settleOptions_;
    InterruptedChange lastSettled_ = InterruptedChange::None;
};

}  // namespace jet
