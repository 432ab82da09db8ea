#include "jet/sharing/presence_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/sharing/byte_range_lock.h"

namespace jet {
namespace {

// Beyond 4 GiB: no Jet database reaches it.
constexpr ByteRange kPresenceByte{0x100000000, 1};

}  // namespace

Result<std::unique_ptr<PresenceLock>> PresenceLock::take(const std::string& databasePath) {
    // An open of our own: the lock belongs to this description alone.
    int fd = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Status::ioError(databasePath +
                               ": cannot open the database: " + std::strerror(errno));
    }
    // Shared locks never conflict with one another.
    auto taken = tryLockRange(fd, databasePath, kPresenceByte, LockKind::Shared);
    if (!taken || !*taken) {
        ::close(fd);
        if (!taken) return taken.status();
        return Status::ioError(databasePath + ": cannot lock: a lock of another kind is held");
    }
    return std::unique_ptr<PresenceLock>(new PresenceLock(databasePath, fd));
}

PresenceLock::~PresenceLock() {
    ::close(fd_);
}

Result<bool> PresenceLock::othersPresent() {
    return rangeHeldByOthers(fd_, databasePath_, kPresenceByte);
}

}  // namespace jet
