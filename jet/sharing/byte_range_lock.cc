#include "jet/sharing/byte_range_lock.h"

#include <algorithm>
#include <thread>

namespace jet {

Result<bool> lockRangeWithin(File& file, ByteRange range, LockKind kind,
                             std::chrono::milliseconds wait) {
    // Polled rather than waited on in the system: a blocking wait cannot be
    // bounded.
    auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        JET_ASSIGN(bool taken, file.tryLock(range, kind));
        if (taken) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace jet
