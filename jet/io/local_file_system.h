// Layer io/: files and file systems, POSIX and in memory, behind the
// interfaces of jet/file.h and jet/file_system.h. Uses util/ and codec/.
//
// Whether a file lies on a file system that only this computer writes, all
// through its own page cache and inodes: there a shared mapping shows other
// processes' writes as they make them, and a folder's change time moves with
// every entry made in it. Network and FUSE file systems are left out (other
// computers' changes reach them late), and so is overlayfs (a write may copy
// the file up to another layer).
#pragma once

namespace jet {

// False where the file system cannot be told or is not a known local one.
bool onLocalFileSystem(int fd);

}  // namespace jet
