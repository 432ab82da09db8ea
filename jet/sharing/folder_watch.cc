#include "jet/sharing/folder_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <optional>

#include "jet/io/local_file_system.h"

namespace jet {
namespace {

int64_t nanoseconds(const timespec& time) {
    return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

// Asked on every read of a lone reader: fstat itself where the system has it,
// as the C library's fstat takes the longer way of fstatat with an empty path.
std::optional<int64_t> changeTimeOf(int fd) {
    struct stat info;  // filled by the call
#ifdef SYS_fstat
    if (::syscall(SYS_fstat, fd, &info) != 0) return std::nullopt;
#else
    if (::fstat(fd, &info) != 0) return std::nullopt;
#endif
    return nanoseconds(info.st_ctim);
}

}  // namespace

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::unique_ptr<FolderWatch> FolderWatch::open(const std::string& folder) {
    // O_PATH: a folder we may search but not list is watched all the same.
    int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!onLocalFileSystem(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FolderWatch>(new FolderWatch(fd));
}

FolderWatch::~FolderWatch() {
    ::close(fd_);
}

bool FolderWatch::note() {
    // The clock first: the change time must be seen older than a moment
    // before the look.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    auto changed = changeTimeOf(fd_);
    if (!changed) return false;
    changeTimeNs_ = *changed;
    return changeTimeNs_ < nanoseconds(now);
}

bool FolderWatch::changedSinceNote() const {
    auto changed = changeTimeOf(fd_);
    return !changed || *changed != changeTimeNs_;
}

}  // namespace jet
