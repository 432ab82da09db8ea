// Keeps other processes' writers out of a database while one transaction of
// ours runs, or while a crashed one is rolled back. The engine serialises the
// writers of its own process by itself; this hook is for the lock shared with
// other programs (the lock file beside the database). Without one, the engine
// assumes no other process writes the file.
#pragma once

#include <cstdint>
#include <span>

#include "jet/result.h"

namespace jet {

class WriteLock {
  public:
    virtual ~WriteLock() = default;

    // Waits a bounded time for the lock; Busy ("the database is busy") when
    // another process keeps it.
    virtual Status acquire() = 0;
    virtual void release() = 0;

    // Locks, for the length of one commit, the pages it writes or appends
    // against other programs' readers and writers of them: taken before the
    // first byte is written and released once the commit is durable or
    // undone. Busy when another program keeps one of them; then none is held.
    // Only between acquire() and release().
    virtual Status lockPages(std::span<const uint32_t> pages) {
        (void)pages;
        return Status::ok();
    }
    virtual void unlockPages() {}
};

// Holds a WriteLock (or none) for a scope.
class WriteLockHold {
  public:
    static Result<WriteLockHold> take(WriteLock* lock);
    WriteLockHold(WriteLockHold&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    WriteLockHold& operator=(WriteLockHold&&) = delete;
    ~WriteLockHold() {
        if (lock_) lock_->release();
    }

  private:
    explicit WriteLockHold(WriteLock* lock) : lock_(lock) {}
    WriteLock* lock_;
};

inline Result<WriteLockHold> WriteLockHold::take(WriteLock* lock) {
    if (lock) JET_TRY(lock->acquire());
    return WriteLockHold(lock);
}

}  // namespace jet
