// Jet's page locks, taken in the lock file beside a database around each of
// our commits, so that an Access sharing the database neither reads nor
// writes a page while we write it, and we wait while it does.
//
// Jet keeps a page's locks in a block of 256 bytes of the lock file, far
// beyond its end: a reader holds the one byte of its user slot in the block,
// so readers never conflict; a writer holds the whole block, which conflicts
// with every reader and writer of the page. Inferred from the examples of
// Jet's locking paper, not seen with a running Access:
// - data pages' blocks start at 0x20000000, block of page p at
//   0x20000000 + 256 * p (the paper's read lock on page 0x638 is the byte
//   0x20063801, user slot 1);
// - a write lock starts at the block's byte 1 (slot 1) and runs 256 bytes
//   plus as many as the writer's slot number, into the next block, which
//   is how another user can tell whose it is (the paper's write lock on page
//   0xA6 by slot 1 spans 0x2000A601 to 0x2000A701).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

// The ranges of the lock file that lock `pages` for writing by the user in
// `slot` (1 to 255): one range for each run of adjacent pages, since the
// locks of two neighbours meet. Pages past any Jet file's end get none.
std::vector<ByteRange> pageLockRanges(std::span<const uint32_t> pages, uint32_t slot);

// The page locks of one user of a database, on its open lock file.
class PageLocks {
  public:
    // `lockFile` is the open lock file, for as long as this lives;
    // `databasePath` names the database in errors.
    PageLocks(File& lockFile, std::string databasePath, uint32_t slot,
              std::chrono::milliseconds busyWait);
    PageLocks(const PageLocks&) = delete;
    PageLocks& operator=(const PageLocks&) = delete;

    // Takes write locks on `pages`, waiting up to the busy wait in all while
    // another program holds a lock on one of them; then Busy ("the database
    // is busy"), holding none. Once per commit, with unlock() after it.
    Status lock(std::span<const uint32_t> pages);
    // Releases every page lock taken.
    void unlock();

    // The ranges now held; for tests and probes.
    const std::vector<ByteRange>& held() const { return held_; }

  private:
    File& lockFile_;
    std::string databasePath_;
    uint32_t slot_;
    std::chrono::milliseconds busyWait_;
    std::vector<ByteRange> held_;
};

}  // namespace jet
