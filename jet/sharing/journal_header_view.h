// A read-only view of another process's journal header, for watching it
// change. On a local file system the header sector is mapped shared, so the
// writers' header writes show in our memory as they make them: reading the
// stamp is a memory load, with no system call. Elsewhere (a network file
// system, where a mapping may keep showing what it first read) the sector is
// read afresh from a newly opened file each time, which such file systems
// keep in step with other computers' writes.
//
// A mapped sector faults if the file is cut shorter than one page while we
// look: the writers of ours never shorten an existing journal below its
// header sector (journal.h), and only a journal whose header was sound when
// found is mapped.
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
    // header sector, or its sector copied to `out`. Maps the file when it
    // may, dropping a mapping of a file that the path no longer names.
    Result<Found> look(JournalSector& out);

    // Bytes of the header that every change of state touches (the sequence
    // and the state lie in them); the fields beyond change only with these.
    static constexpr size_t kStampBytes = 64;
    // Without a system call: true when the mapped header's leading bytes
    // differ from `known`. Only valid while mapped().
    bool mappedDiffers(const JournalSector& known) const;
    bool mapped() const { return map_ != nullptr; }

    const std::string& path() const { return path_; }

  private:
    void unmap();

    std::string path_;
    const uint8_t* map_ = nullptr;
    size_t mapLength_ = 0;
    FileIdentity mappedFile_;
};

}  // namespace jet
