// The lock file beside a database ("1.ldb" beside "1.mdb"), kept the way Jet
// keeps it so that every program sharing the database sees who has it open:
// one 64-byte entry per user (computer name, then security name), and
// byte-range locks far beyond the file's end. A user holds the lock byte of
// its entry's slot while the database is open; a slot whose byte nobody holds
// is free, so a crashed user's entry blocks no one. The last user to leave
// removes the file.
//
// Beside Jet's user locks, two bytes of our own (outside Jet's lock regions)
// keep our processes in step: one is held while a user joins or leaves, so
// no one joins a lock file the last user is removing; the other is the write
// lock, held by one writer for the whole of its transaction. Within it, a
// commit takes Jet's page locks on the pages it writes.
//
// One database reached by several paths: the lock file is named from the
// database's resolved path, so symbolic links share it; and the write lock
// is held on a byte of the database file itself as well, so that writers
// through hard links or bind mounts (which resolve to other names, with
// lock files and journals of their own) still take turns. Their journals
// are found through the file itself: a writer tags the file with the name
// it journals under, and every open and every reader's look follows the tag
// to that journal too (journal/journal_whereabouts.h), so a change cut off
// through one name is put right through any other, and readers through one
// name see the commits made through another. Where the file system keeps no
// extended attributes, that is left to the names that resolve alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jet/file.h"
#include "jet/io/file_identity.h"
#include "jet/journal/write_lock.h"
#include "jet/result.h"
#include "jet/sharing/page_locks.h"

namespace jet {

struct LockFileOptions {
    // How long joining, leaving and the write lock wait for another process.
    std::chrono::milliseconds busyWait{5000};
    // Makes the lock file when there is none. Without it, join() only joins
    // a lock file that exists (a reader leaves no file behind in a folder it
    // may not own).
    bool mayCreate = true;
};

class LockFile final : public WriteLock {
  public:
    // "db1.mdb" -> "db1.ldb" beside the resolved path (io/resolved_path.h);
    // other names get ".ldb" added.
    static std::string pathFor(const std::string& databasePath);

    // True when some process holds the write lock, in the database's lock
    // file or on the database itself: a transaction is under way.
    static Result<bool> writerActive(const std::string& databasePath);

    // Takes the first free user slot and writes our entry in it. Null when
    // the options forbid making a missing lock file.
    static Result<std::unique_ptr<LockFile>> join(const std::string& databasePath,
                                                  LockFileOptions options = {});
    // Leaves without the last-user check (see leave()).
    ~LockFile() override;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Frees our slot. When no other user remains, runs `whenLast` while no
    // one can join, then removes the lock file. Errors leave the file in
    // place, which harms no one.
    Status leave(const std::function<void()>& whenLast = {});

    // The write lock shared with other processes (WriteLock).
    Status acquire() override;
    void release() override;
    // Jet's page locks (see page_locks.h), within the write lock.
    Status lockPages(std::span<const uint32_t> pages) override;
    void unlockPages() override;

    // 1 to 255: our entry is at 64 * (slot - 1).
    uint32_t slot() const { return slot_; }
    const std::string& path() const { return path_; }

  private:
    LockFile(std::string databasePath, std::string path, std::unique_ptr<File> file,
             FileIdentity identity, uint32_t slot, std::unique_ptr<File> database,
             bool databaseWritable, LockFileOptions options);
    void close();
    // The write lock's byte in the lock file, with its turns.
    Status acquireInLockFile();

    std::string databasePath_;
    std::string path_;
    std::unique_ptr<File> file_;  // the lock file; none once closed
    FileIdentity identity_;       // of the lock file we joined
    uint32_t slot_;
    std::unique_ptr<File> database_;  // the database itself, for the write lock on it
    bool databaseWritable_;
    LockFileOptions options_;
    PageLocks pageLocks_;
};

}  // namespace jet
