// The file system of the operating system. Opening goes through the engine's
// POSIX file; this adds exclusive creation, removal and folder syncs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "jet/file_system.h"

namespace jet {
namespace {

// ENOENT becomes notFound and every other error an I/O error. The message holds the path, the
// action and the system's text.
Status systemError(const std::string& path, const char* what, int error) {
    std::string message = path + ": " + what + ": " + std::strerror(error);
    if (error == ENOENT) return Status::notFound(std::move(message));
    return Status::ioError(std::move(message));
}

// The folder part of a path, or "." for a bare name: "/data/db.mdb" gives "/data", and "db.mdb"
// gives ".".
std::string folderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

class PosixFileSystem final : public FileSystem {
  public:
    Result<std::unique_ptr<File>> openFile(const std::string& path, OpenMode mode) override {
        return openPosixFile(path, mode);
    }

    Result<std::unique_ptr<File>> createFile(const std::string& path) override {
        int fd = -1;
        do {
            // O_EXCL makes creation fail when the name exists, even as a dangling symbolic link.
            // The mode 0666 is reduced by the process umask.
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return systemError(path, "cannot create", errno);
        ::close(fd);
        // Reopened through the engine's file, so there is one POSIX file type.
        return openPosixFile(path, OpenMode::ReadWrite);
    }

    Result<bool> fileExists(const std::string& path) override {
        struct stat info {};
        // stat follows symbolic links, so a dangling link reads as missing.
        if (::stat(path.c_str(), &info) == 0) return true;
        if (errno == ENOENT) return false;
        return systemError(path, "cannot look up", errno);
    }

    Status removeFile(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return systemError(path, "cannot remove", errno);
        return Status::ok();
    }

    // A hard link fails when the name is taken; file systems without hard
    // links may still rename without replacing.
    Status moveToNewName(const std::string& from, const std::string& to) override {
        // link never replaces an existing name. Once it succeeds, both names reach the file, and
        // unlinking `from` leaves only `to`.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return Status::ok();
        }
        if (errno == EEXIST) return Status::invalidArgument(to + ": the file already exists");
        // Saved because renameat2 sets errno again, so the error reported is link's.
        const int linkError = errno;
#ifdef RENAME_NOREPLACE
        // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing `to`.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return Status::ok();
        }
        if (errno == EEXIST) return Status::invalidArgument(to + ": the file already exists");
#endif
        return systemError(to, "cannot give the new file its name", linkError);
    }

    Status linkFile(const std::string& existing, const std::string& link) override {
        if (::link(existing.c_str(), link.c_str()) == 0) return Status::ok();
        if (errno == EEXIST) return Status::invalidArgument(link + ": the file already exists");
        return systemError(link, "cannot link", errno);
    }

    Status syncFolderOf(const std::string& path) override {
        std::string folder = folderOf(path);
        int fd = -1;
        do {
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return systemError(folder, "cannot open the folder", errno);
        int result = -1;
        do {
            // fsync on the folder makes its entries durable, such as names just created, renamed
            // or removed. errno is saved before close, which could change it.
            result = ::fsync(fd);
        } while (result != 0 && errno == EINTR);
        int error = errno;
        ::close(fd);
        if (result != 0) return systemError(folder, "cannot flush the folder to disk", error);
        return Status::ok();
    }
};

}  // namespace

FileSystem& posixFileSystem() {
    // A function-local static: built on the first call and shared by every caller afterwards.
    static PosixFileSystem instance;
    return instance;
}

}  // namespace jet
