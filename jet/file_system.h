// Files by path: what the rollback journal needs beyond an open File. It
// makes and removes the journal beside the database and makes such changes
// of a folder durable. Production uses POSIX; tests use a memory file system,
// or wrappers that fail the Nth call or lose what was not synced, so the whole
// commit protocol runs without a disk.
#pragma once

#include <memory>
#include <string>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Opens an existing file. NotFound, naming the path, when there is none.
    virtual Result<std::unique_ptr<File>> openFile(const std::string& path, OpenMode mode) = 0;
    // Makes a new, empty file and opens it for reading and writing. Fails when
    // the path exists: two makers never share one file unknowingly.
    virtual Result<std::unique_ptr<File>> createFile(const std::string& path) = 0;
    virtual Result<bool> fileExists(const std::string& path) = 0;
    // Removes the path's entry; open Files keep working on the unnamed file.
    virtual Status removeFile(const std::string& path) = 0;
    // Makes the entries made or removed in the folder holding `path` survive a
    // power cut. A file's own sync() does not cover its name in the folder.
    virtual Status syncFolderOf(const std::string& path) = 0;
    // Gives the file at `from` the name `to` in the same folder, never
    // replacing a file there: InvalidArgument ("the file already exists")
    // when `to` is taken. File systems that cannot do it refuse.
    virtual Status moveToNewName(const std::string& from, const std::string& to) {
        (void)to;
        return Status::notSupported(from + ": cannot be given a new name here");
    }
    // Gives the file at `existing` the further name `link` (a hard link),
    // never replacing a file there.
    virtual Status linkFile(const std::string& existing, const std::string& link) {
        (void)link;
        return Status::notSupported(existing + ": cannot be given a further name here");
    }
};

// The operating system's files. Stateless; one instance serves every caller.
FileSystem& posixFileSystem();

// Files held in memory, shared by path between every File opened on them.
// Nothing is lost on sync or crash: see the test support for that.
std::unique_ptr<FileSystem> makeMemoryFileSystem();

}  // namespace jet
