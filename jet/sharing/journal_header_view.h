// A read-only view of another process's journal header, for watching it
// change. On a local file system the journal is kept open once its header
// was found sound, and the writers' header writes show in a read of it as
// they make them: a look after a read is one pread of the header's leading
// bytes, with no lookup of the path. Elsewhere (a network file system, where
// an open file may keep showing what it first read) the sector is read afresh
// from a newly opened file each time, which such file systems keep in step
// with other computers' writes.
//
// The header is read, never mapped: another program may cut the journal to
// nothing at any moment (a sync client, "> file"), and a mapping of the
// bytes cut away would kill the process at its next read. A read finds a
// short file instead, which is looked at again like any other change.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "jet/io/file_identity.h"
#include "jet/journal/journal_format.h"
#include "jet/result.h"

namespace jet {

using JournalSector = std::array<uint8_t, kJournalSectorSize>;

class JournalHeaderView {
  public:
    explicit JournalHeaderView(std::string path) : path_(std::move(path)) {}
    ~JournalHeaderView();
    JournalHeaderView(const JournalHeaderView&) = delete;
    JournalHeaderView& operator=(const JournalHeaderView&) = delete;

    enum class Found { Missing, Short, Sector };

    // Looks at the journal file at the path now: missing, shorter than a
    // header sector, or its sector copied to `out`. Keeps the file open when
    // it may, letting go of a file that the path no longer names.
    Result<Found> look(JournalSector& out);

    // Bytes of the header that every change of state touches (the sequence
    // and the state lie in them); the fields beyond change only with these.
    static constexpr size_t kStampBytes = 64;
    // With one read of the open journal: true when the header's leading
    // bytes differ from `known`, or cannot be read whole. Only valid while
    // held().
    bool heldDiffers(const JournalSector& known) const;
    bool held() const { return fd_ >= 0; }
    // Whether the path still names the journal held: one stat. Only valid
    // while held().
    bool heldStillNamed() const { return pathStillNames(path_, heldFile_); }

    const std::string& path() const { return path_; }

  private:
    void letGo();

    std::string path_;
    int fd_ = -1;
    FileIdentity heldFile_;
};

}  // namespace jet
