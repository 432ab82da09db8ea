#include "jet/sharing/journal_header_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "jet/io/local_file_system.h"

namespace jet {
namespace {

Status cannot(const std::string& path, const char* doing) {
    return Status::ioError(path + ": cannot " + doing +
                           " the journal beside the database: " + std::strerror(errno));
}

// Reads up to out.size() bytes from the start; how many there were, fewer
// when the file is shorter. None when the read fails; errno says why.
std::optional<size_t> readLeading(int fd, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Closes a descriptor on every path out of a look, unless kept.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

JournalHeaderView::~JournalHeaderView() {
    letGo();
}

void JournalHeaderView::letGo() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

bool JournalHeaderView::heldDiffers(const JournalSector& known) const {
    std::array<uint8_t, kStampBytes> now{};
    auto read = readLeading(fd_, now);
    return !read || *read < now.size() || std::memcmp(now.data(), known.data(), now.size()) != 0;
}

Result<JournalHeaderView::Found> JournalHeaderView::look(JournalSector& out) {
    if (fd_ >= 0) {
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0) {
            if (errno != ENOENT) return cannot(path_, "look at");
            letGo();
            return Found::Missing;
        }
        if (FileIdentity::of(named) == heldFile_) {
            auto read = readLeading(fd_, out);
            if (!read) return cannot(path_, "read");
            // Cut short by another program since it was found sound.
            if (*read < out.size()) return Found::Short;
            return Found::Sector;
        }
        letGo();  // removed and made again: the open file is the old one
    }

    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Found::Missing;
        return cannot(path_, "open");
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return cannot(path_, "look at");
    auto read = readLeading(fd, out);
    if (!read) return cannot(path_, "read");
    if (*read < out.size()) return Found::Short;

    // A header that is not sound may be about to be emptied and started
    // again by the next writer; it is read afresh until then.
    if (!decodeJournalHeader(out) || !onLocalFileSystem(fd)) return Found::Sector;
    fd_ = fd;
    closer.fd = -1;
    heldFile_ = FileIdentity::of(info);
    return Found::Sector;
}

}  // namespace jet
