// Layer pages/: page formats, the page cache, usage maps and page
// allocation. Uses journal/ and the layers below it.
//
// The pages of one open file, read through a bounded cache. All page access of
// the engine goes through here: page numbers are checked against the file's
// page count, and at most `capacity` pages stay cached (least recently used
// go first), so memory stays flat whatever the size of the file.
//
// Not thread-safe: one database, one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "jet/file.h"
#include "jet/pages/page.h"
#include "jet/result.h"

namespace jet {

class PageCache {
  public:
    PageCache(std::unique_ptr<File> file, uint32_t pageSize, uint32_t pageCount, size_t capacity);

    // The page, from the cache or the file. Corruption when it lies beyond the
    // end of the file.
    Result<PageRef> page(uint32_t number);

    // Forgets every cached page, so the next reads see what is in the file now
    // (another process may have changed it). Handed-out PageRefs stay valid.
    void invalidate();
    // Forgets one page (this or another process wrote it).
    void invalidatePage(uint32_t number);
    // Re-reads the file's size (it may have grown) and adopts its page count.
    Status refreshPageCount();

    uint32_t pageSize() const { return pageSize_; }
    uint32_t pageCount() const { return pageCount_; }
    size_t capacity() const { return capacity_; }
    size_t cachedPages() const { return index_.size(); }
    // Pages read from the file so far (cache misses).
    uint64_t fileReads() const { return fileReads_; }
    // Moves whenever a page is forgotten: a reader that keeps a page of its
    // own between reads uses it only while the epoch stays the same.
    uint64_t epoch() const { return epoch_; }
    File& file() { return *file_; }
    const std::string& fileName() const { return file_->name(); }

  private:
    struct Entry {
        uint32_t number;
        PageRef page;
    };

    std::unique_ptr<File> file_;
    uint32_t pageSize_;
    uint32_t pageCount_;
    size_t capacity_;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<uint32_t, std::list<Entry>::iterator> index_;
    uint64_t fileReads_ = 0;
    uint64_t epoch_ = 0;
};

}  // namespace jet
