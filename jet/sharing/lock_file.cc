#include "jet/sharing/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>

#include "jet/io/file_identity.h"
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

// True when `path` still names the file open as `fd`: the last user may
// have removed it between our open and our taking the gate.
bool stillNamed(int fd, const std::string& path) {
    auto open = FileIdentity::ofDescriptor(fd);
    return open && pathStillNames(path, *open);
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
    auto held = rangeHeldByOthers(fd, path, kWriteLock);
    ::close(fd);
    if (!held || *held) return held;
    // A writer through another name of the file holds it there.
    fd = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone: nobody writes it
    held = rangeHeldByOthers(fd, databasePath, kWriteLockInDatabase);
    ::close(fd);
    return held;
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
        auto gate = lockRangeWithin(fd, path, kJoinGate, LockKind::Exclusive, options.busyWait);
        if (!gate || !*gate) {
            ::close(fd);
            if (!gate) return gate.status();
            return busy(databasePath, options.busyWait, "another program is opening or closing it");
        }
        if (!stillNamed(fd, path)) {
            ::close(fd);  // drops the gate with the descriptor
            continue;
        }
        uint32_t slot = 0;
        for (uint32_t candidate = 1; candidate <= kMaxUsers && slot == 0; ++candidate) {
            auto taken = tryLockRange(fd, path, userLock(candidate), LockKind::Exclusive);
            if (!taken) {
                ::close(fd);
                return taken.status();
            }
            if (*taken) slot = candidate;
        }
        if (slot == 0) {
            ::close(fd);
            return Status::busy(databasePath + ": the database is busy: " +
                                std::to_string(kMaxUsers) + " users have it open already");
        }
        auto entry = userEntry();
        Status written = writeAll(fd, path, kEntrySize * (slot - 1), entry);
        if (!written) {
            ::close(fd);
            return written;
        }
        bool databaseWritable = false;
        int databaseFd = openDatabase(databasePath, databaseWritable);
        if (databaseFd < 0) {
            Status failed =
                Status::ioError(databasePath + ": cannot open the database: " + reason(errno));
            ::close(fd);
            return failed;
        }
        unlockRange(fd, kJoinGate);
        return std::unique_ptr<LockFile>(new LockFile(databasePath, std::move(path), fd, slot,
                                                      databaseFd, databaseWritable, options));
    }
    return busy(databasePath, options.busyWait, "its lock file keeps being removed");
}

LockFile::LockFile(std::string databasePath, std::string path, int fd, uint32_t slot,
                   int databaseFd, bool databaseWritable, LockFileOptions options)
    : databasePath_(std::move(databasePath)),
      path_(std::move(path)),
      fd_(fd),
      slot_(slot),
      databaseFd_(databaseFd),
      databaseWritable_(databaseWritable),
      options_(options),
      pageLocks_(fd_, path_, databasePath_, slot_, options_.busyWait) {}

LockFile::~LockFile() {
    close();
}

void LockFile::close() {
    if (fd_ < 0) return;
    ::close(fd_);  // drops every lock of ours
    fd_ = -1;
    ::close(databaseFd_);
    databaseFd_ = -1;
}

Status LockFile::leave(const std::function<void()>& whenLast) {
    if (fd_ < 0) return Status::ok();
    Status result = [&]() -> Status {
        JET_ASSIGN(bool gate,
                   lockRangeWithin(fd_, path_, kJoinGate, LockKind::Exclusive, options_.busyWait));
        if (!gate) return busy(databasePath_, options_.busyWait, "cannot leave its lock file");
        unlockRange(fd_, userLock(slot_));
        JET_ASSIGN(bool othersRemain, rangeHeldByOthers(fd_, path_, kAllUserLocks));
        if (othersRemain) return Status::ok();
        if (whenLast) whenLast();
        // Entries are left as they are (Jet does not clear them); the file
        // goes only if it is still the one we joined.
        if (stillNamed(fd_, path_) && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            return Status::ioError(path_ + ": cannot remove the lock file: " + reason(errno));
        }
        return Status::ok();
    }();
    close();
    return result;
}

Status LockFile::acquire() {
    if (fd_ < 0) return Status::invalidArgument(databasePath_ + ": the database is closed");
    const auto deadline = std::chrono::steady_clock::now() + options_.busyWait;
    JET_TRY(acquireInLockFile());
    // A file that cannot be written here needs no lock against our writes.
    if (!databaseWritable_) return Status::ok();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto taken = lockRangeWithin(databaseFd_, databasePath_, kWriteLockInDatabase,
                                 LockKind::Exclusive, std::max(left, std::chrono::milliseconds(0)));
    if (taken && *taken) return Status::ok();
    unlockRange(fd_, kWriteLock);
    if (!taken) return taken.status();
    return busy(databasePath_, options_.busyWait, "another program is changing it");
}

Status LockFile::acquireInLockFile() {
    // Turns: a writer that wants the lock again at once (the next row of an
    // import) first lets a process that is waiting for it take it.
    JET_ASSIGN(bool othersWaiting, rangeHeldByOthers(fd_, path_, kWaitingForWrite));
    if (othersWaiting) std::this_thread::sleep_for(kTurn);
    JET_ASSIGN(bool taken, tryLockRange(fd_, path_, kWriteLock, LockKind::Exclusive));
    if (taken) return Status::ok();
    JET_TRY(tryLockRange(fd_, path_, kWaitingForWrite, LockKind::Shared).status());
    auto waited = lockRangeWithin(fd_, path_, kWriteLock, LockKind::Exclusive, options_.busyWait);
    unlockRange(fd_, kWaitingForWrite);
    if (!waited) return waited.status();
    if (!*waited) return busy(databasePath_, options_.busyWait, "another program is changing it");
    return Status::ok();
}

void LockFile::release() {
    if (fd_ < 0) return;
    if (databaseWritable_) unlockRange(databaseFd_, kWriteLockInDatabase);
    unlockRange(fd_, kWriteLock);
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
    if (fd_ < 0) return Status::invalidArgument(databasePath_ + ": the database is closed");
    return pageLocks_.lock(pages);
}

void LockFile::unlockPages() {
    if (fd_ >= 0) pageLocks_.unlock();
}

}  // namespace jet
