/*
 * Caches pages read from a File in least-recently-used order. index_ maps a page number to its
 * entry in recent_, which is kept newest first. page() moves a hit to the front, reads a miss at
 * number * pageSize, and evicts from the back beyond capacity. A PageRef still held keeps an
 * evicted page alive. The invalidate methods drop entries and bump epoch_, and pageCount_ bounds
 * reads until refreshPageCount re-derives it from the file size.
 */
#include "jet/pages/page_cache.h"

#include <algorithm>
#include <vector>

namespace jet {

PageCache::PageCache(std::unique_ptr<File> file, uint32_t pageSize, uint32_t pageCount,
                     size_t capacity)
    : file_(std::move(file)),
      pageSize_(pageSize),
      pageCount_(pageCount),
      capacity_(std::max<size_t>(capacity, 1)) {}

Result<PageRef> PageCache::page(uint32_t number) {
    if (auto found = index_.find(number); found != index_.end()) {
        recent_.splice(recent_.begin(), recent_, found->second);
        return found->second->page;
    }
    if (number >= pageCount_) {
        return Status::corruption("page " + std::to_string(number) +
                                  " lies beyond the end of the file (" +
                                  std::to_string(pageCount_) + " pages)");
    }
    std::vector<uint8_t> bytes(pageSize_);
    // The offset is computed in 64 bits: page 2^20 at 4096 bytes is already 2^32.
    JET_TRY(file_->readAt(uint64_t{number} * pageSize_, bytes));
    ++fileReads_;
    auto loaded = std::make_shared<const Page>(number, std::move(bytes));
    recent_.push_front(Entry{number, loaded});
    index_[number] = recent_.begin();
    while (index_.size() > capacity_) {
        index_.erase(recent_.back().number);
        recent_.pop_back();
    }
    return PageRef(loaded);
}

void PageCache::invalidate() {
    ++epoch_;
    index_.clear();
    recent_.clear();
}

void PageCache::invalidatePage(uint32_t number) {
    ++epoch_;
    auto found = index_.find(number);
    if (found == index_.end()) return;
    recent_.erase(found->second);
    index_.erase(found);
}

Status PageCache::refreshPageCount() {
    JET_ASSIGN(uint64_t bytes, file_->size());
    // A trailing partial page is not counted: 10000 bytes at 4096 per page make 2 pages.
    uint64_t pages = bytes / pageSize_;
    if (pages > UINT32_MAX) return Status::corruption("the file has grown beyond 2^32 pages");
    pageCount_ = static_cast<uint32_t>(pages);
    return Status::ok();
}

}  // namespace jet
