// The only way jet/ touches storage. Production uses a POSIX file; tests plug
// in memory-backed files or wrappers that fail the Nth call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/result.h"

namespace jet {

enum class LockKind { Shared, Exclusive };

// Bytes of a file to lock; they may lie far beyond its end.
struct ByteRange {
    uint64_t start = 0;
    uint64_t length = 1;
};

class File {
  public:
    virtual ~File() = default;

    // Reads exactly out.size() bytes at offset; reading past the end is an error.
    virtual Status readAt(uint64_t offset, std::span<uint8_t> out) = 0;
    virtual Status writeAt(uint64_t offset, std::span<const uint8_t> data) = 0;
    // Writes the pieces one after another from offset, as writeAt would one
    // at a time; a file that can gathers them into fewer system calls.
    virtual Status writeGatheredAt(uint64_t offset,
                                   std::span<const std::span<const uint8_t>> pieces) {
        for (std::span<const uint8_t> piece : pieces) {
            JET_TRY(writeAt(offset, piece));
            offset += piece.size();
        }
        return Status::ok();
    }
    virtual Status sync() = 0;
    virtual Result<uint64_t> size() = 0;
    virtual Status truncate(uint64_t size) = 0;
    // The name used in messages (the path as the user gave it).
    virtual const std::string& name() const = 0;

    // Byte-range locks, held by this open of the file: they conflict with the
    // locks of every other open of it, in this process or another, never with
    // this open's own, and go when the open is closed. A new lock replaces
    // this open's own over its range. Files that cannot lock refuse.
    //
    // Takes the range unless another open holds a conflicting lock: true
    // when taken, false when held by another.
    virtual Result<bool> tryLock(ByteRange range, LockKind kind) {
        (void)range;
        (void)kind;
        return Status::notSupported(name() + ": cannot lock: not supported here");
    }
    // Frees this open's locks inside the range.
    virtual void unlock(ByteRange range) { (void)range; }
    // True when another open holds any lock inside the range.
    virtual Result<bool> lockedByOthers(ByteRange range) {
        (void)range;
        return Status::notSupported(name() + ": cannot lock: not supported here");
    }

    // A short text kept with the file itself, outside its bytes (an
    // extended attribute on POSIX), so every name of the file (hard links,
    // bind mounts) sees the same one. None when the file has no such tag, it
    // cannot be read, or the file system keeps no tags.
    virtual std::optional<std::string> readTag(const std::string& key) {
        (void)key;
        return std::nullopt;
    }
    // Sets a tag and makes it durable before returning. NotSupported where
    // the file system keeps no tags; any other failure is an I/O error
    // naming the file.
    virtual Status writeTag(const std::string& key, const std::string& value) {
        (void)key;
        (void)value;
        return Status::notSupported(name() + ": the file system keeps no tags on files");
    }
    // True when `path` names this very file (as another hard link of it may),
    // not merely a file with the same bytes. False when it cannot be told.
    virtual bool isNamedBy(const std::string& path) {
        (void)path;
        return false;
    }
};

enum class OpenMode { ReadOnly, ReadWrite };

// Opens an existing file. Errors name the path and the reason ("No such file or directory").
Result<std::unique_ptr<File>> openPosixFile(const std::string& path, OpenMode mode);

// A file held in memory, for tests and fuzzing.
std::unique_ptr<File> makeMemoryFile(std::string name, std::vector<uint8_t> bytes);

}  // namespace jet
