// Tells, for one fstat of a folder, whether an entry may have been made in it
// since a look found a file missing there: cheaper than looking the file's
// path up again (which a lone reader would otherwise do on every read to see
// a writer's journal appear).
//
// Every entry made in a folder sets the folder's change time to the kernel's
// clock at that moment, which never runs behind the coarse clock as read
// before (unless the clock is set back). So if, before the look, the clock
// read later than the folder's change time, any entry made after the look
// gives the folder a change time unlike the one noted. If not (the folder
// changed within the clock's current tick), an entry made in the same tick
// could leave the change time as it was, and the note tells nothing. Only on
// local file systems: on others the folder's times may lag other computers'
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace jet {

class FolderWatch {
  public:
    // None where the folder cannot be opened or is not on a local file system.
    static std::unique_ptr<FolderWatch> open(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Notes the folder's change time; taken just before looking for the
    // entry. True when changedSinceNote() will tell of any entry made after
    // that look.
    bool note();
    // True when the folder changed since the note, or cannot be looked at.
    bool changedSinceNote() const;

  private:
    explicit FolderWatch(int fd) : fd_(fd) {}

    int fd_;
    int64_t changeTimeNs_ = 0;
};

// The folder that holds `path`, as the path names it ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace jet
