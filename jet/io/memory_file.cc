// A File held in a byte vector: tests patch real files in memory with it, and
// the fuzzer feeds its inputs through it.
#include "jet/file.h"

#include <algorithm>

namespace jet {
namespace {

class MemoryFile final : public File {
  public:
    MemoryFile(std::string name, std::vector<uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        // Compares against size minus offset rather than adding offset and length, so a huge value
        // cannot wrap past the check. A zero-length read at exactly the end succeeds.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
            return Status::corruption(name_ + ": unexpected end of file at offset " +
                                      std::to_string(offset));
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return Status::ok();
    }

    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        // Checked before resizing, so a stray offset fails instead of growing the vector to it. A
        // write past the end grows the file, and resize fills the gap with zero bytes.
        if (offset > kMaxSize || data.size() > kMaxSize - offset) {
            return Status::ioError(name_ + ": write beyond the size a memory file can hold");
        }
        size_t end = static_cast<size_t>(offset) + data.size();
        if (end > bytes_.size()) bytes_.resize(end);
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return Status::ok();
    }

    Status sync() override { return Status::ok(); }
    Result<uint64_t> size() override { return static_cast<uint64_t>(bytes_.size()); }

    Status truncate(uint64_t newSize) override {
        if (newSize > kMaxSize) {
            return Status::ioError(name_ + ": size beyond what a memory file can hold");
        }
        // Shrinking drops the tail. Growing fills with zero bytes, as a write past the end does.
        bytes_.resize(static_cast<size_t>(newSize));
        return Status::ok();
    }

    const std::string& name() const override { return name_; }

  private:
    static constexpr uint64_t kMaxSize = uint64_t{1} << 32;
    std::string name_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

// The only way out of this file's anonymous namespace: callers get the file only as a File.
std::unique_ptr<File> makeMemoryFile(std::string name, std::vector<uint8_t> bytes) {
    return std::make_unique<MemoryFile>(std::move(name), std::move(bytes));
}

}  // namespace jet
