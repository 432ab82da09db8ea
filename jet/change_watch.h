// Notices changes other processes make to an open database, so that cached
// pages never outlive them. A reader asks before each read (a cursor's move,
// a table's definition) whether the file changed since it last looked, and
// drops its cache if so; after the read it asks again, and reads once more
// when a writer was at work meanwhile, so it never keeps half of a change.
//
// The change stamp is the journal's header (every transaction changes it)
// joined with the database file's size and modification time (which cover
// the journal's removal by the last user): one small read and one stat.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "jet/file_system.h"
#include "jet/journal.h"
#include "jet/page_cache.h"
#include "jet/result.h"

namespace jet {

class ChangeWatch {
  public:
    // `databasePath` is a file of the operating system when `onDisk`; the
    // journal is looked for beside it in `fs`.
    ChangeWatch(FileSystem& fs, std::string databasePath, bool onDisk,
                std::chrono::milliseconds busyWait);

    // Before a read: waits (bounded) while another process writes the file,
    // then drops `pages` if the file changed since the last look.
    Status beforeRead(PageCache& pages);
    // After a read: true when the file changed while it ran; what was read
    // may mix two states and must be read again.
    Result<bool> changedDuringRead();

    // Grows each time the cache was dropped: whoever keeps what it read from
    // pages (a table's page map, the catalog) reloads it when this moves.
    uint64_t generation() const { return generation_; }

    // Reads made again at most this often before giving up as busy.
    static constexpr int kReadAttempts = 50;
    Status busyError() const;

  private:
    struct Stamp {
        ChangeStamp journal;
        int64_t modifiedNs = 0;
        uint64_t size = 0;
        uint64_t inode = 0;

        bool operator==(const Stamp&) const = default;
    };

    Result<Stamp> read();

    FileSystem& fs_;
    std::string databasePath_;
    std::string journalPath_;
    bool onDisk_;
    std::chrono::milliseconds busyWait_;
    Stamp known_;
    bool looked_ = false;
    uint64_t generation_ = 0;
};

}  // namespace jet
