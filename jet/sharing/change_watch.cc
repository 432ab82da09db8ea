#include "jet/sharing/change_watch.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/io/resolved_path.h"
#include "jet/journal/journal_whereabouts.h"
#include "jet/sharing/lock_file.h"

namespace jet {
namespace {

// Read in a few nanoseconds, a few milliseconds fine: enough for timing the
// full looks, and cheaper than the precise clock on every read.
int64_t coarseNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

ChangeWatch::ChangeWatch(std::string databasePath, std::chrono::milliseconds busyWait)
    : databasePath_(std::move(databasePath)),
      resolvedName_(resolvedPath(databasePath_)),
      journal_(Journal::besideResolved(resolvedName_)),
      busyWait_(busyWait) {}

Result<ChangeWatch::Look> ChangeWatch::lookNow() {
    Look look;
    bool folderTells = false;
    if (!journal_.held()) {
        if (!folderOpened_) {
            folder_ = FolderWatch::open(folderOf(journal_.path()));
            folderOpened_ = true;
        }
        if (folder_) folderTells = folder_->note();
    }
    JET_ASSIGN(look.journal, journal_.look(look.sector));
    folderTellsJournal_ = folderTells && look.journal == JournalHeaderView::Found::Missing;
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
    JET_TRY(lookAtOtherJournal(look));
    struct stat info {};
    if (::stat(databasePath_.c_str(), &info) != 0) {
        return Status::ioError(databasePath_ +
                               ": cannot look at the file: " + std::strerror(errno));
    }
    look.database.file = FileIdentity::of(info);
    look.database.size = static_cast<uint64_t>(info.st_size);
    look.database.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    look.database.links = static_cast<uint64_t>(info.st_nlink);
    return look;
}

std::string ChangeWatch::taggedOtherName() {
    if (overlay_ == nullptr) return {};
    auto other = readWriterTag(*overlay_, resolvedName_).otherName;
    return other ? std::move(*other) : std::string();
}

Status ChangeWatch::lookAtOtherJournal(Look& look) {
    // The tag first: a writer sets it before its journal holds a change.
    look.otherName = taggedOtherName();
    if (look.otherName.empty()) {
        otherJournal_.reset();
        return Status::ok();
    }
    const std::string path = Journal::pathFor(look.otherName);
    if (!otherJournal_ || otherJournal_->path() != path) {
        otherJournal_ = std::make_unique<JournalHeaderView>(path);
    }
    JET_ASSIGN(look.otherJournal, otherJournal_->look(look.otherSector));
    switch (look.otherJournal) {
        case JournalHeaderView::Found::Missing:
            break;
        case JournalHeaderView::Found::Short:
            look.otherStamp = ChangeStamp{0, 0, true};
            break;
        case JournalHeaderView::Found::Sector:
            look.otherStamp = changeStampOf(look.otherSector);
            break;
    }
    return Status::ok();
}

Result<bool> ChangeWatch::otherChangedSinceLook() {
    if (known_.database.links > 1 && taggedOtherName() != known_.otherName) return true;
    if (known_.otherName.empty()) return false;
    // The other name's users may all have left and its journal been
    // removed: the one held is looked at only while it is still there.
    if (otherJournal_ && otherJournal_->held() && otherJournal_->heldStillNamed()) {
        return otherJournal_->heldDiffers(known_.otherSector);
    }
    return changedSinceFullLook();
}

Status ChangeWatch::busyError() const {
    return Status::busy(databasePath_ + ": the database is busy: another program is writing it");
}

void ChangeWatch::lookedFully() {
    nextFullLookNs_ = coarseNowNs() +
                      std::chrono::duration_cast<std::chrono::nanoseconds>(kFullLookEvery).count();
}

Status ChangeWatch::beforeRead(PageCache& pages) {
    auto deadline = std::chrono::steady_clock::now() + busyWait_;
    JET_ASSIGN(Look now, lookNow());
    // A change being written: its pages are half old, half new until it ends.
    while (now.inTransaction()) {
        JET_ASSIGN(bool writing, LockFile::writerActive(databasePath_));
        if (!writing) break;
        if (std::chrono::steady_clock::now() >= deadline) return busyError();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        JET_ASSIGN(now, lookNow());
    }
    // Unless its writer has gone: then the change is rolled back, or read
    // past through the journal.
    bool overlaySwitched = false;
    // A journal found to be another copy's is proved again only once the
    // journal or the file changes.
    const bool provedForeign =
        lastSettled_ == InterruptedChange::ForeignJournal && looked_ && now.sameState(known_);
    if (now.journalInTransaction() && overlay_ != nullptr && !provedForeign) {
        const bool before = overlay_->readingAsBefore();
        JET_ASSIGN(lastSettled_, settleInterruptedChange(posixFileSystem(), databasePath_,
                                                         lockFile_, *overlay_, settleOptions_));
        overlaySwitched = overlay_->readingAsBefore() != before;
        if (lastSettled_ == InterruptedChange::RolledBack ||
            lastSettled_ == InterruptedChange::Completed) {
            JET_ASSIGN(now, lookNow());
        }
    } else if (overlay_ != nullptr && overlay_->readingAsBefore() && !now.inTransaction()) {
        overlay_->readAsItStands();
        overlaySwitched = true;
    }
    lookedFully();
    if (looked_ && !overlaySwitched && now.sameState(known_)) {
        known_.sector = now.sector;  // keeps the cheap look cheap
        known_.otherSector = now.otherSector;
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
    if (!looked_) return true;
    if (known_.inTransaction()) return changedSinceDeadWriter();
    if (coarseNowNs() < nextFullLookNs_) {
        JET_ASSIGN(bool otherChanged, otherChangedSinceLook());
        if (otherChanged) return true;
        if (journal_.held()) return journal_.heldDiffers(known_.sector);
        if (known_.journal == JournalHeaderView::Found::Missing && !journalMayHaveAppeared()) {
            return false;
        }
    }
    return changedSinceFullLook();
}

bool ChangeWatch::journalMayHaveAppeared() {
    // Every writer makes the journal before it touches the database.
    if (folderTellsJournal_) return folder_->changedSinceNote();
    // The folder noted first, as a look does: once the note tells, the
    // journal's path is looked up no more.
    bool folderTells = folder_ && folder_->note();
    if (::access(journal_.path().c_str(), F_OK) == 0 || errno != ENOENT) return true;
    folderTellsJournal_ = folderTells;
    return false;
}

Result<bool> ChangeWatch::changedSinceFullLook() {
    JET_ASSIGN(Look now, lookNow());
    if (!now.sameState(known_)) return true;
    known_.sector = now.sector;
    known_.otherSector = now.otherSector;
    lookedFully();
    return false;
}

Result<bool> ChangeWatch::changedSinceDeadWriter() {
    JET_ASSIGN(bool writing, LockFile::writerActive(databasePath_));
    if (writing) return true;
    return changedSinceFullLook();
}

Status ChangeWatch::adoptOwnCommit(const ChangeStamp& ours) {
    if (!looked_ || ours.inTransaction) return Status::ok();
    JET_ASSIGN(Look now, lookNow());
    if (now.journal == JournalHeaderView::Found::Sector && now.stamp == ours) {
        known_ = now;
        lookedFully();
    }
    return Status::ok();
}

}  // namespace jet
