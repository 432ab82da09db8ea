#include "jet/sharing/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>

#include "jet/io/posix_file.h"
#include "jet/io/resolved_path.h"
#include "jet/sharing/byte_range_lock.h"

namespace jet {
namespace {

constexpr uint32_t kMaxUsers = 255;
constexpr uint64_t kEntrySize = 64;
constexpr size_t kNameField = 32;
// Jet's user locks: slot n holds byte 0x10000000 + n.
constexpr uint64_t kUserLockBase = 0x10000000;
constexpr ByteRange kAllUserLocks{kUserLockBase + 1, kMaxUsers};
// Ours, past the end of Jet's page-lock regions (they stop below 0x70000000).
constexpr ByteRange kJoinGate{0x70000000, 1};
constexpr ByteRange kWriteLock{0x70000001, 1};
// Held (shared) by each process waiting for the write lock.
constexpr ByteRange kWaitingForWrite{0x70000002, 1};
// The write lock again, on the database file itself: two names of one file
// (hard links, bind mounts) have two lock files, but one file. Jet and Access
// address their locks with 32-bit offsets below 2 GiB (in the lock file, and
// in the database where some of their modes lock it), and no Jet file grows
// past 2 GiB, so no lock or byte of theirs reaches 4 GiB; our presence byte
// is the first byte there (presence_lock.cc), this the next.
constexpr ByteRange kWriteLockInDatabase{0x100000001, 1};
// Longer than the longest pause between two tries of a waiter.
constexpr auto kTurn = std::chrono::milliseconds(40);
// An unsecured database's only user, as Jet names it.
constexpr const char* kSecurityName = "Admin";
// A user that joins just as the last one removes the file tries again.
constexpr int kJoinAttempts = 8;

ByteRange userLock(uint32_t slot) {
    return ByteRange{kUserLockBase + slot, 1};
}

std::string reason(int error) {
    return std::strerror(error);
}

std::array<uint8_t, kEntrySize> userEntry() {
    std::array<uint8_t, kEntrySize> entry{};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // Each name keeps a terminating NUL within its 32 bytes.
    std::memcpy(entry.data(), host, std::min(std::strlen(host), kNameField - 1));
    std::memcpy(entry.data() + kNameField, kSecurityName, std::strlen(kSecurityName));
    return entry;
}

Status writeAll(int fd, const std::string& path, uint64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::ioError(path + ": cannot write our entry: " + reason(errno));
        }
        done += static_cast<size_t>(n);
    }
    return Status::ok();
}

// The database file, for the write lock on it: for writing where it may be
// written (an exclusive lock needs that), for reading otherwise. -1 with
// errno when it cannot be opened at all.
int openDatabase(const std::string& databasePath, bool& writable) {
    writable = true;
    int fd = ::open(databasePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
    writable = false;
    return ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
}

Status busy(const std::string& databasePath, std::chrono::milliseconds waited,
            const std::string& doing) {
    return Status::busy(databasePath + ": the database is busy: " + doing + " (waited " +
                        std::to_string(waited.count()) + " ms)");
}

}  // namespace

std::string LockFile::pathFor(const std::string& path) {
    const std::string databasePath = resolvedPath(path);
    size_t slash = databasePath.find_last_of('/');
    size_t dot = databasePath.find_last_of('.');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? databasePath.substr(0, dot) : databasePath) + ".ldb";
}

Result<bool> LockFile::writerActive(const std::string& databasePath) {
    std::string path = pathFor(databasePath);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        return Status::ioError(path +
                               ": cannot open the lock file beside the database: " + reason(errno));
    }
    auto held = posixFileOver(path, fd)->lockedByOthers(kWriteLock);
    if (!held || *held) return held;
    // A writer through another name of the file holds it there.
    fd = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone: nobody writes it
    return posixFileOver(databasePath, fd)->lockedByOthers(kWriteLockInDatabase);
}

Result<std::unique_ptr<LockFile>> LockFile::join(const std::string& databasePath,
                                                 LockFileOptions options) {
    std::string path = pathFor(databasePath);
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | (options.mayCreate ? O_CREAT : 0);
        int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) {
            int error = errno;
            if (!options.mayCreate &&
                (error == ENOENT || error == EACCES || error == EROFS || error == EPERM)) {
                return std::unique_ptr<LockFile>();
            }
            return Status::ioError(
                path + ": cannot open the lock file beside the database: " + reason(error));
        }
        // Closing the file drops every lock of ours with the descriptor.
        std::unique_ptr<File> file = posixFileOver(path, fd);
        auto identity = FileIdentity::ofDescriptor(fd);
        auto gate = lockRangeWithin(*file, kJoinGate, LockKind::Exclusive, options.busyWait);
        if (!gate) return gate.status();
        if (!*gate) {
            return busy(databasePath, options.busyWait, "another program is opening or closing it");
        }
        // The last user may have removed the file between our open and our
        // taking the gate.
        if (!identity || !pathStillNames(path, *identity)) continue;
        uint32_t slot = 0;
        for (uint32_t candidate = 1; candidate <= kMaxUsers && slot == 0; ++candidate) {
            JET_ASSIGN(bool taken, file->tryLock(userLock(candidate), LockKind::Exclusive));
            if (taken) slot = candidate;
        }
        if (slot == 0) {
            return Status::busy(databasePath + ": the database is busy: " +
                                std::to_string(kMaxUsers) + " users have it open already");
        }
        auto entry = userEntry();
        JET_TRY(writeAll(fd, path, kEntrySize * (slot - 1), entry));
        bool databaseWritable = false;
        int databaseFd = openDatabase(databasePath, databaseWritable);
        if (databaseFd < 0) {
            return Status::ioError(databasePath + ": cannot open the database: " + reason(errno));
        }
        std::unique_ptr<File> database = posixFileOver(databasePath, databaseFd);
        file->unlock(kJoinGate);
        return std::unique_ptr<LockFile>(
            new LockFile(databasePath, std::move(path), std::move(file), *identity, slot,
                         std::move(database), databaseWritable, options));
    }
    return busy(databasePath, options.busyWait, "its lock file keeps being removed");
}

LockFile::LockFile(std::string databasePath, std::string path, std::unique_ptr<File> file,
                   FileIdentity identity, uint32_t slot, std::unique_ptr<File> database,
                   bool databaseWritable, LockFileOptions options)
    : databasePath_(std::move(databasePath)),
      path_(std::move(path)),
      file_(std::move(file)),
      identity_(identity),
      slot_(slot),
      database_(std::move(database)),
      databaseWritable_(databaseWritable),
      options_(options),
      pageLocks_(*file_, databasePath_, slot_, options_.busyWait) {}

LockFile::~LockFile() {
    close();
}

void LockFile::close() {
    file_.reset();  // drops every lock of ours
    database_.reset();
}

Status LockFile::leave(const std::function<void()>& whenLast) {
    if (!file_) return Status::ok();
    Status result = [&]() -> Status {
        JET_ASSIGN(bool gate,
                   lockRangeWithin(*file_, kJoinGate, LockKind::Exclusive, options_.busyWait));
        if (!gate) return busy(databasePath_, options_.busyWait, "cannot leave its lock file");
        file_->unlock(userLock(slot_));
        JET_ASSIGN(bool othersRemain, file_->lockedByOthers(kAllUserLocks));
        if (othersRemain) return Status::ok();
        if (whenLast) whenLast();
        // Entries are left as they are (Jet does not clear them); the file
        // goes only if it is still the one we joined.
        if (pathStillNames(path_, identity_) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            return Status::ioError(path_ + ": cannot remove the lock file: " + reason(errno));
        }
        return Status::ok();
    }();
    close();
    return result;
}

Status LockFile::acquire() {
    if (!file_) return Status::invalidArgument(databasePath_ + ": the database is closed");
    const auto deadline = std::chrono::steady_clock::now() + options_.busyWait;
    JET_TRY(acquireInLockFile());
    // A file that cannot be written here needs no lock against our writes.
    if (!databaseWritable_) return Status::ok();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto taken = lockRangeWithin(*database_, kWriteLockInDatabase, LockKind::Exclusive,
                                 std::max(left, std::chrono::milliseconds(0)));
    if (taken && *taken) return Status::ok();
    file_->unlock(kWriteLock);
    if (!taken) return taken.status();
    return busy(databasePath_, options_.busyWait, "another program is changing it");
}

Status LockFile::acquireInLockFile() {
    // Turns: a writer that wants the lock again at once (the next row of an
    // import) first lets a process that is waiting for it take it.
    JET_ASSIGN(bool othersWaiting, file_->lockedByOthers(kWaitingForWrite));
    if (othersWaiting) std::this_thread::sleep_for(kTurn);
    JET_ASSIGN(bool taken, file_->tryLock(kWriteLock, LockKind::Exclusive));
    if (taken) return Status::ok();
    JET_TRY(file_->tryLock(kWaitingForWrite, LockKind::Shared).status());
    auto waited = lockRangeWithin(*file_, kWriteLock, LockKind::Exclusive, options_.busyWait);
    file_->unlock(kWaitingForWrite);
    if (!waited) return waited.status();
    if (!*waited) return busy(databasePath_, options_.busyWait, "another program is changing it");
    return Status::ok();
}

void LockFile::release() {
    if (!file_) return;
    if (databaseWritable_) database_->unlock(kWriteLockInDatabase);
    file_->unlock(kWriteLock);
}

// Page locks come after our write lock, never before it: two writers of ours
// cannot wait on each other's pages, and an Access waited on is waited on
// for a bounded time only.
//
// The commit bytes of page 0 are left as they are. Jet's paper has a user
// set its slot's bytes while it commits, and a user opening the database
// demand a repair when a slot is set whose user is gone; yet every Access
// file at hand, closed cleanly, holds 01 in the second byte of every slot,
// and varying first bytes in slots 0 and 1 (once 4b 02): the rule Access 97
// and later follow is not known, and a wrong value would make Access ask to
// repair the user's file.
Status LockFile::lockPages(std::span<const uint32_t> pages) {
    if (!file_) return Status::invalidArgument(databasePath_ + ": the database is closed");
    return pageLocks_.lock(pages);
}

void LockFile::unlockPages() {
    if (file_) pageLocks_.unlock();
}

}  // namespace jet
