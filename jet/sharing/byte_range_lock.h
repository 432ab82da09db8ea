// Waiting for a byte-range lock of a File (see jet/file.h) that another
// program holds, for a bounded time.
#pragma once

#include <chrono>

#include "jet/file.h"
#include "jet/result.h"

namespace jet {

// Like File::tryLock, retrying until `wait` has passed: true when taken,
// false when still held by another open then.
Result<bool> lockRangeWithin(File& file, ByteRange range, LockKind kind,
                             std::chrono::milliseconds wait);

}  // namespace jet
