// A file system in memory. Each path names a shared byte vector; a removed
// file lives on for the Files still open on it, as on POSIX.
#include <algorithm>
#include <map>
#include <memory>

#include "jet/file_system.h"

namespace jet {
namespace {

using Bytes = std::vector<uint8_t>;

// Large enough for any database, small enough that a wild offset in a test
// fails instead of allocating the machine's memory.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;

class MemoryFsFile final : public File {
  public:
    MemoryFsFile(std::string name, std::shared_ptr<Bytes> bytes, OpenMode mode)
        : name_(std::move(name)), bytes_(std::move(bytes)), mode_(mode) {}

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

  private:
    std::string name_;
    std::shared_ptr<Bytes> bytes_;
    OpenMode mode_;
};

class MemoryFileSystem final : public FileSystem {
  public:
    Result<std::unique_ptr<File>> openFile(const std::string& path, OpenMode mode) override {
        auto it = files_.find(path);
        if (it == files_.end()) {
            return Status::notFound(path + ": cannot open: No such file or directory");
        }
        return std::unique_ptr<File>(std::make_unique<MemoryFsFile>(path, it->second, mode));
    }

    Result<std::unique_ptr<File>> createFile(const std::string& path) override {
        auto [it, made] = files_.emplace(path, std::make_shared<Bytes>());
        if (!made) return Status::ioError(path + ": cannot create: File exists");
        return std::unique_ptr<File>(
            std::make_unique<MemoryFsFile>(path, it->second, OpenMode::ReadWrite));
    }

    Result<bool> fileExists(const std::string& path) override { return files_.contains(path); }

    Status removeFile(const std::string& path) override {
        if (files_.erase(path) == 0) {
            return Status::notFound(path + ": cannot remove: No such file or directory");
        }
        return Status::ok();
    }

    Status syncFolderOf(const std::string&) override { return Status::ok(); }

    Status moveToNewName(const std::string& from, const std::string& to) override {
        auto it = files_.find(from);
        if (it == files_.end()) {
            return Status::notFound(from + ": cannot rename: No such file or directory");
        }
        if (files_.contains(to)) return Status::invalidArgument(to + ": the file already exists");
        files_.emplace(to, it->second);
        files_.erase(it);
        return Status::ok();
    }

  private:
    std::map<std::string, std::shared_ptr<Bytes>> files_;
};

}  // namespace

std::unique_ptr<FileSystem> makeMemoryFileSystem() {
    return std::make_unique<MemoryFileSystem>();
}

}  // namespace jet
