#include "jet/sharing/journal_header_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "jet/io/local_file_system.h"

namespace jet {
namespace {

Status cannot(const std::string& path, const char* doing) {
    return Status::ioError(path + ": cannot " + doing +
                           " the journal beside the database: " + std::strerror(errno));
}

Status readSector(int fd, const std::string& path, JournalSector& out) {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return cannot(path, "read");
        // Cut short since we looked at its size: as good as a torn header.
        if (n == 0) {
            std::memset(out.data() + done, 0, out.size() - done);
            return Status::ok();
        }
        done += static_cast<size_t>(n);
    }
    return Status::ok();
}

// Closes a descriptor on every path out of a look.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

JournalHeaderView::~JournalHeaderView() {
    unmap();
}

void JournalHeaderView::unmap() {
    if (map_ == nullptr) return;
    ::munmap(const_cast<uint8_t*>(map_), mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
}

bool JournalHeaderView::mappedDiffers(const JournalSector& known) const {
    // Orders this look after the reads it vouches for.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return std::memcmp(map_, known.data(), kStampBytes) != 0;
}

Result<JournalHeaderView::Found> JournalHeaderView::look(JournalSector& out) {
    if (map_ != nullptr) {
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0) {
            if (errno != ENOENT) return cannot(path_, "look at");
            unmap();
            return Found::Missing;
        }
        if (FileIdentity::of(named) == mappedFile_) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            std::memcpy(out.data(), map_, out.size());
            return Found::Sector;
        }
        unmap();  // removed and made again: the mapping shows the old file
    }

    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Found::Missing;
        return cannot(path_, "open");
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return cannot(path_, "look at");
    if (info.st_size < static_cast<off_t>(kJournalSectorSize)) return Found::Short;
    JET_TRY(readSector(fd, path_, out));

    // A header that is not sound may be about to be emptied and started
    // again by the next writer; it is read afresh until then.
    if (!decodeJournalHeader(out) || !onLocalFileSystem(fd)) return Found::Sector;
    void* map = ::mmap(nullptr, kJournalSectorSize, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return Found::Sector;  // read afresh each time instead
    map_ = static_cast<const uint8_t*>(map);
    mapLength_ = kJournalSectorSize;
    mappedFile_ = FileIdentity::of(info);
    return Found::Sector;
}

}  // namespace jet
