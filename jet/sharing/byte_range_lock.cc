#include "jet/sharing/byte_range_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace jet {
namespace {

struct flock describe(ByteRange range, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(range.start);
    lock.l_len = static_cast<off_t>(range.length);
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    return lock;
}

short typeOf(LockKind kind) {
    return kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
}

Status lockError(const std::string& fileName, int error) {
    return Status::ioError(fileName + ": cannot lock: " + std::strerror(error));
}

}  // namespace

Result<bool> tryLockRange(int fd, const std::string& fileName, ByteRange range, LockKind kind) {
    struct flock lock = describe(range, typeOf(kind));
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        return lockError(fileName, errno);
    }
    return true;
}

Result<bool> lockRangeWithin(int fd, const std::string& fileName, ByteRange range, LockKind kind,
                             std::chrono::milliseconds wait) {
    // Polled rather than F_OFD_SETLKW: a blocking wait cannot be bounded.
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        JET_ASSIGN(bool taken, tryLockRange(fd, fileName, range, kind));
        if (taken) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void unlockRange(int fd, ByteRange range) {
    struct flock lock = describe(range, F_UNLCK);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

Result<bool> rangeHeldByOthers(int fd, const std::string& fileName, ByteRange range) {
    // Asks whether an exclusive lock would conflict: any lock of another
    // descriptor does, our own do not.
    struct flock lock = describe(range, F_WRLCK);
    while (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        return lockError(fileName, errno);
    }
    return lock.l_type != F_UNLCK;
}

}  // namespace jet
