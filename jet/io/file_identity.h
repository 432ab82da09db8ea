// Which file a descriptor or a path reaches: its device and inode. Two opens
// reach one file exactly when their identities are equal, whatever names
// (hard links, symbolic links, bind mounts) led to it; a file removed and
// made again under the same name is another file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace jet {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    // Of what stat() or fstat() told.
    static FileIdentity of(const struct stat& info);
    // None when the descriptor or path cannot be looked at; errno says why.
    static std::optional<FileIdentity> ofDescriptor(int fd);
    static std::optional<FileIdentity> atPath(const std::string& path);
};

// True when `path` names the file `opened` is the identity of: it was not
// removed, renamed away or replaced since.
bool pathStillNames(const std::string& path, const FileIdentity& opened);

}  // namespace jet
