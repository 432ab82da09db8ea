#include "jet/change_watch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/lock_file.h"

namespace jet {

ChangeWatch::ChangeWatch(FileSystem& fs, std::string databasePath, bool onDisk,
                         std::chrono::milliseconds busyWait)
    : fs_(fs),
      databasePath_(std::move(databasePath)),
      journalPath_(Journal::pathFor(databasePath_)),
      onDisk_(onDisk),
      busyWait_(busyWait) {}

Result<ChangeWatch::Stamp> ChangeWatch::read() {
    Stamp stamp;
    JET_ASSIGN(stamp.journal, Journal::readStamp(fs_, journalPath_));
    if (onDisk_) {
        struct stat info {};
        if (::stat(databasePath_.c_str(), &info) != 0) {
            return Status::ioError(databasePath_ +
                                   ": cannot look at the file: " + std::strerror(errno));
        }
        stamp.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
        stamp.size = static_cast<uint64_t>(info.st_size);
        stamp.inode = static_cast<uint64_t>(info.st_ino);
    }
    return stamp;
}

Status ChangeWatch::busyError() const {
    return Status::busy(databasePath_ + ": the database is busy: another program is writing it");
}

Status ChangeWatch::beforeRead(PageCache& pages) {
    auto deadline = std::chrono::steady_clock::now() + busyWait_;
    JET_ASSIGN(Stamp now, read());
    // A change being written: its pages are half old, half new until it ends.
    while (now.journal.inTransaction) {
        // Unless its writer has gone: then the journal waits for the next
        // writer to roll it back, and the file is read as it stands.
        if (onDisk_) {
            JET_ASSIGN(bool writing, LockFile::writerActive(databasePath_));
            if (!writing) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return busyError();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        JET_ASSIGN(now, read());
    }
    if (looked_ && now == known_) return Status::ok();
    pages.invalidate();
    ++generation_;
    JET_TRY(pages.refreshPageCount());
    known_ = now;
    looked_ = true;
    return Status::ok();
}

Result<bool> ChangeWatch::changedDuringRead() {
    JET_ASSIGN(Stamp now, read());
    return !(now == known_);
}

}  // namespace jet
