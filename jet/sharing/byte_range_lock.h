// Byte-range locks on an open file descriptor, as the lock file beside a
// database uses them. They are open-file-description locks (F_OFD_SETLK):
// held by the descriptor, not the process, so two opens in one process see
// each other's locks just as two processes do, and the kernel drops them when
// the holder dies, crashed or not.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "jet/result.h"

namespace jet {

enum class LockKind { Shared, Exclusive };

struct ByteRange {
    uint64_t start = 0;
    uint64_t length = 1;
};

// Takes the range if no other descriptor holds a conflicting lock: true when
// taken, false when someone else holds it. `fileName` names the file in errors.
Result<bool> tryLockRange(int fd, const std::string& fileName, ByteRange range, LockKind kind);

// Like tryLockRange, retrying until `wait` has passed.
Result<bool> lockRangeWithin(int fd, const std::string& fileName, ByteRange range, LockKind kind,
                             std::chrono::milliseconds wait);

void unlockRange(int fd, ByteRange range);

// True when another descriptor holds any lock inside the range.
Result<bool> rangeHeldByOthers(int fd, const std::string& fileName, ByteRange range);

}  // namespace jet
