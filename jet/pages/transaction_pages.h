// The pages one write sees while it is being built: pages it has not touched
// come from the page cache (as committed), pages it changes are held here
// and handed to the PageTransaction in one go by flush(). Nothing reaches the
// transaction before flush, so a write that fails halfway leaves no trace.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "jet/journal/page_transaction.h"
#include "jet/pages/page_cache.h"
#include "jet/result.h"
#include "jet/util/page_memory.h"

namespace jet {

class TransactionPages {
  public:
    TransactionPages(PageTransaction& transaction, PageCache& cache)
        : transaction_(transaction), cache_(cache), pageCount_(transaction.pageCount()) {}

    uint32_t pageSize() const { return transaction_.pageSize(); }
    uint32_t pageCount() const { return pageCount_; }

    // The page as this write sees it. Valid until the next call that adds a page.
    Result<std::span<const uint8_t>> read(uint32_t page);
    // The page, to be changed in place: it will be written on flush.
    Result<PageBytes*> modify(uint32_t page);
    // Replaces a whole page with a copy of `bytes`.
    Status write(uint32_t page, std::span<const uint8_t> bytes);
    // A new zeroed page at the end of the file; returns its number.
    Result<uint32_t> append();

    // Hands every changed and added page over to the transaction, which
    // then holds the only copy: the last use of this object.
    Status flush();

  private:
    struct Held {
        PageBytes bytes;
        bool changed = false;
    };

    Result<Held*> load(uint32_t page);
    Held* recent(uint32_t page) const;
    void remember(uint32_t page, Held* held);

    PageTransaction& transaction_;
    PageCache& cache_;
    uint32_t pageCount_;
    std::map<uint32_t, Held> pages_;  // nodes stay put until flush
    // The pages looked up last: a row's write returns to the same few pages
    // (its data page, a long-value page, the definition and page maps).
    static constexpr size_t kRecent = 8;
    std::array<std::pair<uint32_t, Held*>, kRecent> recent_{};
    bool flushed_ = false;
};

}  // namespace jet
