#include "jet/sharing/page_locks.h"

#include <algorithm>

#include "jet/sharing/byte_range_lock.h"

namespace jet {
namespace {

constexpr uint64_t kDataPageBlocks = 0x20000000;
constexpr uint64_t kBlockSize = 256;
// The region of data pages' blocks holds this many; the largest Jet file
// (2 GiB of 4 KiB pages, or 1 GiB of 2 KiB ones) has half as many pages.
// A lock for a page beyond would reach other regions, ours at 0x70000000
// among them, and no Access could have that page open.
constexpr uint64_t kLockablePages = 0x10000000 / kBlockSize;

struct PageRun {
    uint32_t first;
    uint32_t last;
};

std::vector<PageRun> runsOf(std::span<const uint32_t> pages) {
    std::vector<uint32_t> sorted(pages.begin(), pages.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<PageRun> runs;
    for (uint32_t page : sorted) {
        if (page >= kLockablePages) break;
        if (!runs.empty() && runs.back().last + 1 == page) {
            runs.back().last = page;
        } else {
            runs.push_back({page, page});
        }
    }
    return runs;
}

ByteRange rangeOf(PageRun run, uint32_t slot) {
    uint64_t pages = uint64_t{run.last} - run.first + 1;
    return ByteRange{kDataPageBlocks + kBlockSize * run.first + 1, kBlockSize * pages + slot};
}

std::string pagesNamed(PageRun run) {
    if (run.first == run.last) return "page " + std::to_string(run.first);
    return "pages " + std::to_string(run.first) + " to " + std::to_string(run.last);
}

}  // namespace

std::vector<ByteRange> pageLockRanges(std::span<const uint32_t> pages, uint32_t slot) {
    std::vector<ByteRange> ranges;
    for (PageRun run : runsOf(pages)) ranges.push_back(rangeOf(run, slot));
    return ranges;
}

PageLocks::PageLocks(File& lockFile, std::string databasePath, uint32_t slot,
                     std::chrono::milliseconds busyWait)
    : lockFile_(lockFile),
      databasePath_(std::move(databasePath)),
      slot_(slot),
      busyWait_(busyWait) {}

Status PageLocks::lock(std::span<const uint32_t> pages) {
    // One wait for the whole commit, however many runs it locks.
    const auto deadline = std::chrono::steady_clock::now() + busyWait_;
    for (PageRun run : runsOf(pages)) {
        ByteRange range = rangeOf(run, slot_);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto taken = lockRangeWithin(lockFile_, range, LockKind::Exclusive,
                                     std::max(left, std::chrono::milliseconds(0)));
        if (!taken) {
            unlock();
            return taken.status();
        }
        if (!*taken) {
            unlock();
            return Status::busy(
                databasePath_ + ": the database is busy: another program is using " +
                pagesNamed(run) + " (waited " + std::to_string(busyWait_.count()) + " ms)");
        }
        held_.push_back(range);
    }
    return Status::ok();
}

void PageLocks::unlock() {
    if (held_.empty()) return;
    // One call for all: between the ranges we hold we hold nothing else (our
    // other locks lie outside the page regions), and unlocking bytes of our
    // own that are not locked changes nothing.
    uint64_t start = held_.front().start;
    uint64_t end = held_.back().start + held_.back().length;
    lockFile_.unlock(ByteRange{start, end - start});
    held_.clear();
}

}  // namespace jet
