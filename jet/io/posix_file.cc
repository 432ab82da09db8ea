// File over a POSIX descriptor: pread/pwrite loops that survive short
// transfers and EINTR, errors naming the path and the system's reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/file.h"

namespace jet {
namespace {

std::string describeErrno(int error) {
    return std::strerror(error);
}

class PosixFile final : public File {
  public:
    PosixFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Status::ioError(name_ + ": cannot read at offset " +
                                       std::to_string(offset + done) + ": " + describeErrno(errno));
            }
            if (n == 0) {
                return Status::corruption(name_ + ": unexpected end of file at offset " +
                                          std::to_string(offset + done));
            }
            done += static_cast<size_t>(n);
        }
        return Status::ok();
    }

    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Status::ioError(name_ + ": cannot write at offset " +
                                       std::to_string(offset + done) + ": " + describeErrno(errno));
            }
            done += static_cast<size_t>(n);
        }
        return Status::ok();
    }

    Status sync() override {
        while (::fdatasync(fd_) != 0) {
            if (errno == EINTR) continue;
            return Status::ioError(name_ + ": cannot flush to disk: " + describeErrno(errno));
        }
        return Status::ok();
    }

    Result<uint64_t> size() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return Status::ioError(name_ + ": cannot read the file size: " + describeErrno(errno));
        }
        return static_cast<uint64_t>(info.st_size);
    }

    Status truncate(uint64_t newSize) override {
        while (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
            if (errno == EINTR) continue;
            return Status::ioError(name_ +
                                   ": cannot change the file size: " + describeErrno(errno));
        }
        return Status::ok();
    }

    const std::string& name() const override { return name_; }

  private:
    std::string name_;
    int fd_;
};

}  // namespace

Result<std::unique_ptr<File>> openPosixFile(const std::string& path, OpenMode mode) {
    int flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        std::string message = path + ": cannot open: " + describeErrno(error);
        if (error == ENOENT) return Status::notFound(message);
        return Status::ioError(message);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Status::invalidArgument(path + ": not a regular file");
    }
    return std::unique_ptr<File>(std::make_unique<PosixFile>(path, fd));
}

}  // namespace jet
