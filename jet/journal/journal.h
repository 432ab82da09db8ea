// The rollback journal beside a database: "1.mdb" keeps it in
// "1.mdb-journal" (Access ignores the file). Before a transaction first writes
// the database, the journal holds, synced to disk, the original bytes of every
// page the transaction changes and the database's original length; whatever a
// crash leaves half written can then be put back.
//
// States of the journal file, all changed under the database's write lock:
//
//              reset()                 writeTransaction()
//   Unreadable ------> Idle ----------------------------> Incomplete / Hot
//   (missing, torn)     ^  <---------------------------------   |
//                       |   markIdle(): once the database is     |
//                       |   synced, or after rollBack()          |
//                       +-- remove the file (only when Idle) ----+
//
// The rules that make a crash at any point safe:
//  1. The database is written only after the journal's header and records are
//     synced (and a new journal's folder entry).
//  2. A journal is hot only when its header says a transaction is in progress,
//     every body sector carries that transaction's sequence and every record
//     its checksum. Anything less means rule 1 kept the database untouched:
//     such a journal is set idle (or removed), never rolled back.
//  3. A hot journal is checked whole before the first write to the database,
//     and rolling back twice does no harm, so a crash during a rollback is
//     mended by the next one.
//  4. The header goes idle only after the database is synced, so a hot
//     journal cannot vanish while the database holds half a change. The
//     idle header itself is not synced at each commit: a power cut may bring
//     back the hot header of a transaction that was committed. Its database
//     then holds the transaction's whole new state, synced, which the
//     header's new-state checksum recognises, and recovery keeps the change
//     (syncing it once more) instead of rolling it back. So a committed
//     change survives with two syncs, the journal's and the database's; the
//     next transaction's journal sync makes the idle header durable in
//     passing, and so does the Pager's close (once per open): it syncs the
//     idle header it leaves, or the folder after removing the journal, so
//     that no finished transaction's journal can come back after the file
//     was changed further (by a program that knows nothing of the journal).
//  5. The sequence only grows within a journal file, and a journal whose
//     header cannot be read is emptied and synced before it is used again, so
//     no sector of an earlier transaction can pass for one of the current one.
//  6. A new journal's folder entry is synced before its first header is
//     written, so a readable header implies a durable name.
//
// Readers in other processes map the header sector of a journal whose header
// is sound to watch it change (see ChangeWatch): such a journal is never cut
// shorter than its header sector while it exists, or their next look faults.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "jet/file_system.h"
#include "jet/journal/journal_format.h"
#include "jet/journal/journal_overlay_file.h"
#include "jet/journal/write_lock.h"
#include "jet/result.h"

namespace jet {

enum class JournalCondition {
    Unreadable,  // no sound header: missing, torn or damaged; no transaction wrote the database
    Idle,
    Incomplete,  // a transaction's journal that never reached the disk whole
    Hot,         // complete: the database may hold part of the transaction
};

// Tells whether the database may have changed since it was last looked at:
// any transaction ended or begun changes the stamp. Taken from the journal's
// header, so it holds only while the journal file stays (see
// PagerOptions::removeJournalOnClose).
struct ChangeStamp {
    uint64_t fileId = 0;  // 0: there is no journal
    uint64_t sequence = 0;
    bool inTransaction = false;  // also when the header cannot be read

    bool operator==(const ChangeStamp&) const = default;
};

// The stamp a header sector shows; an unsound one counts as a transaction
// (a writer may be halfway through writing it).
ChangeStamp changeStampOf(std::span<const uint8_t, kJournalSectorSize> sector);

// A page a transaction changes that lies within the database's original
// length, with its bytes after the transaction.
struct JournaledPage {
    uint32_t number = 0;
    std::span<const uint8_t> after;
};

class Journal {
  public:
    // Beside the database's resolved path (io/resolved_path.h): every path
    // that reaches the file through symbolic links finds the same journal.
    static std::string pathFor(const std::string& databasePath);
    // The same for a name resolved already.
    static std::string besideResolved(const std::string& resolvedName) {
        return resolvedName + "-journal";
    }

    // Opens the journal at `path` for a transaction, making it when missing.
    // An unreadable one is emptied and given a fresh idle header (rule 5).
    static Result<Journal> openForWriting(FileSystem& fs, const std::string& path);
    // Opens an existing journal as it stands, for recovery. NotFound when
    // there is none.
    static Result<Journal> openExisting(FileSystem& fs, const std::string& path);
    // The same without writing it: for a reader that may write neither the
    // journal nor the database.
    static Result<Journal> openForReading(FileSystem& fs, const std::string& path);
    // The stamp of the journal at `path`, read without a lock.
    static Result<ChangeStamp> readStamp(FileSystem& fs, const std::string& path);

    Journal(Journal&&) = default;
    Journal& operator=(Journal&&) = default;

    // What the last open, inspect() or change found.
    JournalCondition condition() const { return condition_; }
    ChangeStamp stamp() const;
    const std::string& path() const { return path_; }

    // Reads the header again and, for a transaction, checks its whole body.
    // NotSupported for a journal of a later format, which is left alone.
    Result<JournalCondition> inspect();

    // Records a transaction: its header, the original bytes of `pages`
    // (ascending, each below originalLength) read from `database` with the
    // sums of their new bytes, and the JournalNewState sum of every page it
    // will write. Syncs the journal; the database may be written once this
    // succeeds.
    Status writeTransaction(File& database, uint32_t pageSize, std::span<const JournaledPage> pages,
                            uint64_t originalLength, uint64_t newLength, uint64_t newState);
    // Whether a hot journal's transaction can have left `database` as it
    // stands (journal_format.h says how it is told); always true for a
    // journal of the first format, which carries no proof.
    Result<bool> belongsTo(File& database);
    // The error for a hot journal that does not belong to `database`: names
    // both files and what to do.
    Status notItsFile(const File& database) const;
    // Puts the original pages and length of a hot journal back into
    // `database` and syncs it. Writes nothing unless the journal checks out
    // whole and belongs to the database (the error is then notItsFile()).
    Status rollBack(File& database);
    // Ends a hot journal's transaction in `database`, as a crash left it:
    // keeps the change when the database holds its whole new state (writing
    // those pages again and syncing, so that what a dead writer left in the
    // page cache reaches the disk), else rolls it back. True when rolled back.
    Result<bool> recover(File& database);
    // The original pages and length of a hot journal's transaction, checked
    // whole and against `database` as rollBack() checks them, or only
    // newStateWhole when recover() would keep the change; nothing is
    // written.
    Result<JournalOriginals> originals(File& database);
    // Ends the transaction in the header (same sequence). Does not sync:
    // see rule 4.
    Status markIdle();
    // Makes what was written to the journal durable.
    Status sync() { return file_->sync(); }

  private:
    Journal(FileSystem& fs, std::string path, std::unique_ptr<File> file)
        : fs_(&fs), path_(std::move(path)), file_(std::move(file)) {}

    Status reset();
    Status writeHeader(const JournalHeader& header);
    Result<JournalCondition> checkBody();
    // The database's length, once the journal is found hot, synced and
    // fitting `database`.
    Result<uint64_t> prepareRecovery(File& database);
    // The database's length, when it lies where the hot transaction can have
    // left it.
    Result<uint64_t> fittingLength(File& database);
    Status putBack(File& database, uint64_t length);
    // notItsFile() for a hot journal that does not belong to `database`.
    Status checkOwnFile(File& database);
    // Calls `visit` with each page the hot transaction wrote, ascending, and
    // its bytes in `database` now.
    template <typename Visit>
    Status forEachWrittenPage(File& database, Visit visit);
    Result<bool> holdsNewState(File& database, uint64_t length);
    Status resyncNewState(File& database);

    FileSystem* fs_;
    std::string path_;
    std::unique_ptr<File> file_;
    JournalHeader header_;  // valid unless condition_ is Unreadable
    JournalCondition condition_ = JournalCondition::Unreadable;
};

// Run before a database is read or written: ends a change that a crash left
// in the middle, as a hot journal tells (rolled back, or kept when it reached
// the database whole), and removes the journal. True when something was
// rolled back. Holds `lock` while it works, when given. Given `database`
// (the file open at `databasePath`), the journal of another name of the
// file that its tag leads to (journal_whereabouts.h) is ended the same way.
Result<bool> recoverIfNeeded(FileSystem& fs, const std::string& databasePath,
                             WriteLock* lock = nullptr, File* database = nullptr);

}  // namespace jet
