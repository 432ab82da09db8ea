#include "jet/sharing/presence_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "jet/io/posix_file.h"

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
    std::unique_ptr<File> database = posixFileOver(databasePath, fd);
    // Shared locks never conflict with one another.
    JET_ASSIGN(bool taken, database->tryLock(kPresenceByte, LockKind::Shared));
    if (!taken) {
        return Status::ioError(databasePath + ": cannot lock: a lock of another kind is held");
    }
    return std::unique_ptr<PresenceLock>(new PresenceLock(std::move(database)));
}

Result<bool> PresenceLock::othersPresent() {
    return database_->lockedByOthers(kPresenceByte);
}

}  // namespace jet
