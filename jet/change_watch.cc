/*
 * Tells a reader whether the database file or its journal changed since it last looked, and drops
 * the page cache when they did. lookNow takes a snapshot of two things: the journal's header
 * sector, or whether the journal is missing or short, and the database file's device, inode, size
 * and modification time. beforeRead waits, up to busyWait, while a live writer holds a transaction
 * open. It then compares the snapshot with known_, and on any difference it invalidates the pages
 * and bumps generation_. Between full looks, changedSinceLook answers cheaply from the mapped
 * journal or from whether the journal file exists.
 */
#include "jet/change_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/lock_file.h"

namespace jet {

ChangeWatch::ChangeWatch(std::string databasePath, std::chrono::milliseconds busyWait)
    : databasePath_(std::move(databasePath)),
      journal_(Journal::pathFor(databasePath_)),
      busyWait_(busyWait) {}

Result<ChangeWatch::Look> ChangeWatch::lookNow() {
    Look look;
    JET_ASSIGN(look.journal, journal_.look(look.sector));
    switch (look.journal) {
        case JournalHeaderView::Found::Missing:
            break;
        case JournalHeaderView::Found::Short:
            look.stamp = ChangeStamp{0, 0, true};  // being started by a writer
            break;
        case JournalHeaderView::Found::Sector:
            look.stamp = changeStampOf(look.sector);
            break;
    }
    struct stat info {};
    if (::stat(databasePath_.c_str(), &info) != 0) {
        return Status::ioError(databasePath_ +
                               ": cannot look at the file: " + std::strerror(errno));
    }
    look.database.device = static_cast<uint64_t>(info.st_dev);
    look.database.inode = static_cast<uint64_t>(info.st_ino);
    look.database.size = static_cast<uint64_t>(info.st_size);
    // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007, so two changes within one second
    // can still be told apart.
    look.database.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return look;
}

Status ChangeWatch::busyError() const {
    return Status::busy(databasePath_ + ": the database is busy: another program is writing it");
}

void ChangeWatch::lookedFully() {
    nextFullLook_ = std::chrono::steady_clock::now() + kFullLookEvery;
}

Status ChangeWatch::beforeRead(PageCache& pages) {
    // The deadline is taken before the first look, so the whole wait, including the looks
    // themselves, is bounded by busyWait_.
    auto deadline = std::chrono::steady_clock::now() + busyWait_;
    JET_ASSIGN(Look now, lookNow());
    // A change being written: its pages are half old, half new until it ends.
    while (now.stamp.inTransaction) {
        // Unless its writer has gone: then the journal waits for the next
        // writer to roll it back, and the file is read as it stands.
        JET_ASSIGN(bool writing, LockFile::writerActive(databasePath_));
        if (!writing) break;
        if (std::chrono::steady_clock::now() >= deadline) return busyError();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        JET_ASSIGN(now, lookNow());
    }
    lookedFully();
    // On the first call looked_ is false, so the cache is always dropped once.
    if (looked_ && now.sameState(known_)) {
        known_.sector = now.sector;  // keeps the cheap look cheap
        return Status::ok();
    }
    pages.invalidate();
    ++generation_;
    JET_TRY(pages.refreshPageCount());
    known_ = now;
    looked_ = true;
    return Status::ok();
}

Result<bool> ChangeWatch::changedSinceLook() {
    // Before any look nothing is known, so a change is assumed.
    if (!looked_) return true;
    if (known_.stamp.inTransaction) return changedSinceDeadWriter();
    if (std::chrono::steady_clock::now() < nextFullLook_) {
        if (journal_.mapped()) return journal_.mappedDiffers(known_.sector);
        if (known_.journal == JournalHeaderView::Found::Missing) {
            // Every writer makes the journal before it touches the database.
            if (::access(journal_.path().c_str(), F_OK) == 0) return true;
            // Any failure of access other than "no such file" counts as a change, which sends the
            // caller to look again.
            return errno != ENOENT;
        }
    }
    return changedSinceFullLook();
}

Result<bool> ChangeWatch::changedSinceFullLook() {
    JET_ASSIGN(Look now, lookNow());
    if (!now.sameState(known_)) return true;
    known_.sector = now.sector;
    lookedFully();
    return false;
}

Result<bool> ChangeWatch::changedSinceDeadWriter() {
    JET_ASSIGN(bool writing, LockFile::writerActive(databasePath_));
    if (writing) return true;
    return changedSinceFullLook();
}

Status ChangeWatch::adoptOwnCommit(const ChangeStamp& ours) {
    // A commit is adopted only when it is finished and the journal still shows exactly its stamp;
    // otherwise known_ stays as it was, and the next look sees the change.
    if (!looked_ || ours.inTransaction) return Status::ok();
    JET_ASSIGN(Look now, lookNow());
    if (now.journal == JournalHeaderView::Found::Sector && now.stamp == ours) {
        known_ = now;
        lookedFully();
    }
    return Status::ok();
}

}  // namespace jet
