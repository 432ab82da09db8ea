/*
 * Builds device-and-inode identities from stat() or fstat() results, widening both fields to 64
 * bits. It also checks whether a path still reaches the same file as an open descriptor.
 */
#include "jet/io/file_identity.h"

#include <sys/stat.h>

namespace jet {

FileIdentity FileIdentity::of(const struct stat& info) {
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return of(info);
}

std::optional<FileIdentity> FileIdentity::atPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return of(info);
}

bool pathStillNames(const std::string& path, const FileIdentity& opened) {
    auto named = FileIdentity::atPath(path);
    // A path that cannot be looked at, such as one removed since, counts as not naming the file.
    return named && *named == opened;
}

}  // namespace jet
