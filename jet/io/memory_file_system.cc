// A file system in memory. Each path names a shared file (its bytes and
// tags); a removed file lives on for the Files still open on it, as on POSIX,
// and a file may have several names (hard links). Each open of a
// file holds locks of its own, which conflict with other opens' as the
// POSIX file's open-file-description locks do: a test holds a range as
// another process would by locking it through a second open.
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "jet/file_system.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;

// The locks every open of one file holds, by owner (the open).
class RangeLocks {
  public:
    bool conflicts(const void* owner, ByteRange range, bool exclusive) const {
        return std::any_of(held_.begin(), held_.end(), [&](const Held& held) {
            return held.owner != owner && overlap(held, range) && (exclusive || held.exclusive);
        });
    }

    void take(const void* owner, ByteRange range, bool exclusive) {
        release(owner, range);
        held_.push_back({owner, range.start, end(range), exclusive});
    }

    // Frees the owner's locks inside the range, keeping what lies outside it.
    void release(const void* owner, ByteRange range) {
        std::vector<Held> kept;
        for (const Held& held : held_) {
            if (held.owner != owner || !overlap(held, range)) {
                kept.push_back(held);
                continue;
            }
            if (held.start < range.start) {
                kept.push_back({owner, held.start, range.start, held.exclusive});
            }
            if (held.end > end(range)) {
                kept.push_back({owner, end(range), held.end, held.exclusive});
            }
        }
        held_ = std::move(kept);
    }

    void releaseAll(const void* owner) {
        std::erase_if(held_, [&](const Held& held) { return held.owner == owner; });
    }

  private:
    struct Held {
        const void* owner;
        uint64_t start;
        uint64_t end;  // one past the last byte
        bool exclusive;
    };

    // Lengths that run past the largest offset stop there.
    static uint64_t end(ByteRange range) {
        constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
        return range.length > kLast - range.start ? kLast : range.start + range.length;
    }
    static bool overlap(const Held& held, ByteRange range) {
        return held.start < end(range) && range.start < held.end;
    }

    std::vector<Held> held_;
};

// A file: its bytes, its tags and the locks on it.
struct Node {
    Bytes bytes;
    std::map<std::string, std::string> tags;
    RangeLocks locks;
};

using Names = std::map<std::string, std::shared_ptr<Node>>;

// Large enough for any database, small enough that a wild offset in a test
// fails instead of allocating the machine's memory.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;

class MemoryFsFile final : public File {
  public:
    MemoryFsFile(std::string name, std::shared_ptr<Node> node, std::weak_ptr<const Names> names,
                 OpenMode mode)
        : name_(std::move(name)),
          node_(std::move(node)),
          bytes_(&node_->bytes),
          names_(std::move(names)),
          mode_(mode) {}
    ~MemoryFsFile() override { node_->locks.releaseAll(this); }
    MemoryFsFile(const MemoryFsFile&) = delete;
    MemoryFsFile& operator=(const MemoryFsFile&) = delete;

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        if (offset > bytes_->size() || out.size() > bytes_->size() - offset) {
            return Status::corruption(name_ + ": unexpected end of file at offset " +
                                      std::to_string(offset));
        }
        std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return Status::ok();
    }

    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        if (mode_ == OpenMode::ReadOnly) {
            return Status::ioError(name_ + ": cannot write: the file is open read-only");
        }
        if (offset > kMaxFileSize || data.size() > kMaxFileSize - offset) {
            return Status::ioError(name_ + ": cannot write at offset " + std::to_string(offset) +
                                   ": File too large");
        }
        size_t end = static_cast<size_t>(offset) + data.size();
        if (end > bytes_->size()) bytes_->resize(end);
        std::copy(data.begin(), data.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(offset));
        return Status::ok();
    }

    Status sync() override { return Status::ok(); }
    Result<uint64_t> size() override { return static_cast<uint64_t>(bytes_->size()); }

    Status truncate(uint64_t newSize) override {
        if (mode_ == OpenMode::ReadOnly) {
            return Status::ioError(name_ +
                                   ": cannot change the file size: the file is open "
                                   "read-only");
        }
        if (newSize > kMaxFileSize) {
            return Status::ioError(name_ + ": cannot change the file size: File too large");
        }
        bytes_->resize(static_cast<size_t>(newSize));
        return Status::ok();
    }

    const std::string& name() const override { return name_; }

    Result<bool> tryLock(ByteRange range, LockKind kind) override {
        const bool exclusive = kind == LockKind::Exclusive;
        // As on POSIX, where a write lock needs a descriptor open for writing.
        if (exclusive && mode_ == OpenMode::ReadOnly) {
            return Status::ioError(name_ + ": cannot lock: Bad file descriptor");
        }
        if (node_->locks.conflicts(this, range, exclusive)) return false;
        node_->locks.take(this, range, exclusive);
        return true;
    }

    void unlock(ByteRange range) override { node_->locks.release(this, range); }

    Result<bool> lockedByOthers(ByteRange range) override {
        return node_->locks.conflicts(this, range, true);
    }

    std::optional<std::string> readTag(const std::string& key) override {
        auto it = node_->tags.find(key);
        if (it == node_->tags.end()) return std::nullopt;
        return it->second;
    }

    // As on POSIX, a file open for reading may be tagged by whoever may write it.
    Status writeTag(const std::string& key, const std::string& value) override {
        node_->tags[key] = value;
        return Status::ok();
    }

    bool isNamedBy(const std::string& path) override {
        auto names = names_.lock();
        if (!names) return false;
        auto it = names->find(path);
        return it != names->end() && it->second == node_;
    }

  private:
    std::string name_;
    std::shared_ptr<Node> node_;
    Bytes* bytes_;
    std::weak_ptr<const Names> names_;
    OpenMode mode_;
};

class MemoryFileSystem final : public FileSystem {
  public:
    Result<std::unique_ptr<File>> openFile(const std::string& path, OpenMode mode) override {
        auto it = files_->find(path);
        if (it == files_->end()) {
            return Status::notFound(path + ": cannot open: No such file or directory");
        }
        return open(path, it->second, mode);
    }

    Result<std::unique_ptr<File>> createFile(const std::string& path) override {
        auto [it, made] = files_->emplace(path, std::make_shared<Node>());
        if (!made) return Status::ioError(path + ": cannot create: File exists");
        return open(path, it->second, OpenMode::ReadWrite);
    }

    Result<bool> fileExists(const std::string& path) override { return files_->contains(path); }

    Status removeFile(const std::string& path) override {
        if (files_->erase(path) == 0) {
            return Status::notFound(path + ": cannot remove: No such file or directory");
        }
        return Status::ok();
    }

    Status syncFolderOf(const std::string&) override { return Status::ok(); }

    Status moveToNewName(const std::string& from, const std::string& to) override {
        auto it = files_->find(from);
        if (it == files_->end()) {
            return Status::notFound(from + ": cannot rename: No such file or directory");
        }
        if (files_->contains(to)) return Status::invalidArgument(to + ": the file already exists");
        files_->emplace(to, it->second);
        files_->erase(it);
        return Status::ok();
    }

    Status linkFile(const std::string& existing, const std::string& link) override {
        auto it = files_->find(existing);
        if (it == files_->end()) {
            return Status::notFound(link + ": cannot link: No such file or directory");
        }
        if (!files_->emplace(link, it->second).second) {
            return Status::invalidArgument(link + ": the file already exists");
        }
        return Status::ok();
    }

  private:
    std::unique_ptr<File> open(const std::string& path, std::shared_ptr<Node> node, OpenMode mode) {
        return std::make_unique<MemoryFsFile>(path, std::move(node), files_, mode);
    }

    std::shared_ptr<Names> files_ = std::make_shared<Names>();
};

}  // namespace

std::unique_ptr<FileSystem> makeMemoryFileSystem() {
    return std::make_unique<MemoryFileSystem>();
}

}  // namespace jet
