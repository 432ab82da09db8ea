// File over a POSIX descriptor: pread/pwrite loops that survive short
// transfers and EINTR, errors naming the path and the system's reason.
//
// Its locks are open-file-description locks (F_OFD_SETLK): held by the
// descriptor, not the process, so two opens in one process see each other's
// locks just as two processes do, and the kernel drops them when the holder
// dies, crashed or not.
#include "jet/io/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>

#include <cerrno>
#include <cstring>
#include <vector>

#include "jet/file.h"
#include "jet/io/file_identity.h"

namespace jet {
namespace {

// Turns an errno value into the system's message text, which every error below appends after the
// path and the action.
std::string describeErrno(int error) {
    return std::strerror(error);
}

// Builds the fcntl request for a byte range counted from the start of the file. A length of zero
// reaches to the end of the file and any growth beyond it, as fcntl treats an l_len of 0.
struct flock describeLock(ByteRange range, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(range.start);
    lock.l_len = static_cast<off_t>(range.length);
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    return lock;
}

// Tags are user extended attributes. Longer values than a path can be are
// not ours: they read as none.
constexpr const char* kTagNamespace = "user.";
// Size of the buffer readTag reads into. An attribute longer than this makes fgetxattr fail with
// ERANGE, and readTag then reports no tag.
constexpr size_t kMaxTagLength = 4096;

// Owns one descriptor. Reads and writes are positional (pread, pwrite, pwritev), so no call moves
// or depends on the descriptor's file offset.
class PosixFile final : public File {
  public:
    PosixFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    // Closing releases this description's open-file-description locks, unless another descriptor
    // still shares that description.
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        size_t done = 0;
        while (done < out.size()) {
            // Loops until `out` is full: a short read resumes at offset + done, and EINTR retries
            // the same piece. Example: 4096 bytes at 8192 in a 10000-byte file reads 1808, then 0,
            // giving corruption at offset 10000.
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
            // Same loop as readAt: a short write resumes at offset + done, and EINTR retries.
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

    Status writeGatheredAt(uint64_t offset,
                           std::span<const std::span<const uint8_t>> pieces) override {
        // At most IOV_MAX pieces a call; a short write goes on from where it stopped.
        constexpr size_t kMaxPieces = IOV_MAX;
        // Pieces go out in batches of at most IOV_MAX vectors. Within a batch, each pwritev
        // continues from where the previous one stopped, and `offset` advances by every byte
        // written.
        std::vector<iovec> vectors;
        size_t next = 0;  // the first piece not yet in `vectors`
        while (next < pieces.size()) {
            vectors.clear();
            size_t bytes = 0;
            for (; next < pieces.size() && vectors.size() < kMaxPieces; ++next) {
                // Empty pieces are skipped, so they add no bytes and take no slot in the batch.
                if (pieces[next].empty()) continue;
                vectors.push_back({const_cast<uint8_t*>(pieces[next].data()), pieces[next].size()});
                bytes += pieces[next].size();
            }
            size_t first = 0;
            // The batch is done when its byte total is written. The count of vectors left does not
            // decide this.
            while (bytes > 0) {
                const ssize_t n =
                    ::pwritev(fd_, vectors.data() + first, static_cast<int>(vectors.size() - first),
                              static_cast<off_t>(offset));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return Status::ioError(name_ + ": cannot write at offset " +
                                           std::to_string(offset) + ": " + describeErrno(errno));
                }
                auto written = static_cast<size_t>(n);
                offset += written;
                bytes -= written;
                // Drops the vectors a write finished. Example: pieces of 100, 200 and 300 bytes,
                // and a write of 250. The 100-byte vector is dropped, leaving 150, which is less
                // than 200, so the loop stops at the second vector. The `written > 0` test keeps
                // an exact finish from indexing past the last vector.
                while (written > 0 && written >= vectors[first].iov_len) {
                    written -= vectors[first].iov_len;
                    ++first;
                }
                // Continuing the example, the second vector now starts 150 bytes in with 50 left.
                // The next pwritev goes to the old offset + 250.
                if (written > 0) {
                    vectors[first].iov_base =
                        static_cast<uint8_t*>(vectors[first].iov_base) + written;
                    vectors[first].iov_len -= written;
                }
            }
        }
        return Status::ok();
    }

    Status sync() override {
        // fdatasync flushes the data and the metadata needed to read it back, such as the size,
        // but not timestamps.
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
        // Growing the file with ftruncate makes the new bytes read as zeros. Shrinking discards
        // the tail.
        while (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
            if (errno == EINTR) continue;
            return Status::ioError(name_ +
                                   ": cannot change the file size: " + describeErrno(errno));
        }
        return Status::ok();
    }

    const std::string& name() const override { return name_; }

    Result<bool> tryLock(ByteRange range, LockKind kind) override {
        // F_OFD_SETLK never waits: either EAGAIN or EACCES may signal a conflicting lock, so both
        // become false. Taking a range this description already holds replaces its kind, for
        // example shared to exclusive, when no other open holds it.
        struct flock lock = describeLock(range, kind == LockKind::Shared ? F_RDLCK : F_WRLCK);
        while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EACCES) return false;
            return lockError(errno);
        }
        return true;
    }

    void unlock(ByteRange range) override {
        struct flock lock = describeLock(range, F_UNLCK);
        // Only EINTR is retried. Unlock returns nothing, so any other failure goes unreported.
        while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
        }
    }

    Result<bool> lockedByOthers(ByteRange range) override {
        // Asks whether an exclusive lock would conflict: any lock of another
        // open does, our own do not.
        struct flock lock = describeLock(range, F_WRLCK);
        // F_OFD_GETLK rewrites `lock`: l_type becomes F_UNLCK when nothing would conflict.
        // Otherwise it describes one conflicting lock.
        while (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) {
            if (errno == EINTR) continue;
            return lockError(errno);
        }
        return lock.l_type != F_UNLCK;
    }

    std::optional<std::string> readTag(const std::string& key) override {
        const std::string attribute = kTagNamespace + key;
        char value[kMaxTagLength];
        ssize_t n = -1;
        do {
            // fgetxattr returns the value's length, which may be zero, giving an empty tag rather
            // than none.
            n = ::fgetxattr(fd_, attribute.c_str(), value, sizeof value);
        } while (n < 0 && errno == EINTR);
        // Missing, too long, unreadable, or no extended attributes here.
        if (n < 0) return std::nullopt;
        return std::string(value, static_cast<size_t>(n));
    }

    Status writeTag(const std::string& key, const std::string& value) override {
        const std::string attribute = kTagNamespace + key;
        int result = -1;
        do {
            // Flags 0 create the attribute or replace its value.
            result = ::fsetxattr(fd_, attribute.c_str(), value.data(), value.size(), 0);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            if (error == EOPNOTSUPP) {  // also ENOTSUP
                return Status::notSupported(name_ + ": the file system keeps no tags on files");
            }
            return Status::ioError(name_ + ": cannot set its extended attribute " + attribute +
                                   ": " + describeErrno(error));
        }
        // An attribute is the inode's, which fdatasync may leave behind.
        while (::fsync(fd_) != 0) {
            if (errno == EINTR) continue;
            return Status::ioError(name_ + ": cannot flush to disk: " + describeErrno(errno));
        }
        return Status::ok();
    }

    bool isNamedBy(const std::string& path) override {
        // Compares the descriptor's identity now with what the path reaches now. It is false when
        // either lookup fails.
        auto opened = FileIdentity::ofDescriptor(fd_);
        return opened && pathStillNames(path, *opened);
    }

  private:
    Status lockError(int error) const {
        return Status::ioError(name_ + ": cannot lock: " + describeErrno(error));
    }

    std::string name_;
    int fd_;
};

}  // namespace

std::unique_ptr<File> posixFileOver(std::string name, int fd) {
    // Takes the descriptor as it is: its access mode and file type are the caller's to ensure.
    return std::make_unique<PosixFile>(std::move(name), fd);
}

Result<std::unique_ptr<File>> openPosixFile(const std::string& path, OpenMode mode) {
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    int flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        std::string message = path + ": cannot open: " + describeErrno(error);
        // A missing file becomes notFound, so callers can tell it apart from other failures.
        if (error == ENOENT) return Status::notFound(message);
        return Status::ioError(message);
    }
    struct stat info {};
    // Refuses folders, devices and pipes, which open() itself accepts. If fstat fails, the open
    // goes on.
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Status::invalidArgument(path + ": not a regular file");
    }
    return std::unique_ptr<File>(std::make_unique<PosixFile>(path, fd));
}

}  // namespace jet
