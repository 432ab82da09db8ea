// A file system in memory that knows what has reached the "disk": the data a
// file's sync() covered and the folder entries a syncFolderOf() covered.
// crash() throws the rest away as a power cut may: each write since its file's
// last sync is kept, dropped or torn at 512-byte boundaries (a dropped write
// past the end may still have grown the file, with zeros), each truncation
// kept or dropped, each unsynced folder entry left as it was or as it is; all
// chosen by a seed, so a failing case can be run again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/file_system.h"

namespace testsupport {

class CrashFileSystem final : public jet::FileSystem {
  public:
    using Bytes = std::vector<uint8_t>;

    // Puts a file on the disk as if written and synced long ago.
    void install(const std::string& path, Bytes bytes);
    // The file's bytes as the running system sees them; none when missing.
    std::optional<Bytes> contents(const std::string& path) const;
    std::vector<std::string> paths() const;

    // A power cut and a restart. Files opened before fail from now on.
    void crash(uint64_t seed);

    jet::Result<std::unique_ptr<jet::File>> openFile(const std::string& path,
                                                     jet::OpenMode mode) override;
    jet::Result<std::unique_ptr<jet::File>> createFile(const std::string& path) override;
    jet::Result<bool> fileExists(const std::string& path) override;
    jet::Status removeFile(const std::string& path) override;
    jet::Status syncFolderOf(const std::string& path) override;

    // What a File needs of the disk; public for the file class only.
    struct Change {
        bool truncation = false;
        uint64_t offset = 0;  // of a write; the new size of a truncation
        Bytes bytes;
    };
    struct Node {
        Bytes durable;
        Bytes current;
        std::vector<Change> pending;  // since the last sync, oldest first
    };
    uint64_t generation() const { return generation_; }

  private:
    using Entries = std::map<std::string, std::shared_ptr<Node>>;

    Entries entries_;         // as the running system sees them
    Entries durableEntries_;  // as the disk holds them
    uint64_t generation_ = 0;
};

}  // namespace testsupport
