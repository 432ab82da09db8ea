// The pages one write sees while it is being built: pages it has not touched
// come from the page cache (as committed), pages it changes are held here
// and handed to the PageTransaction in one go by flush(). Nothing reaches the
// transaction before flush, so a write that fails halfway leaves no trace.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "jet/journal/page_transaction.h"
#include "jet/pages/page_cache.h"
#include "jet/result.h"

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
    Result<std::vector<uint8_t>*> modify(uint32_t page);
    // Replaces a whole page.
    Status write(uint32_t page, std::vector<uint8_t> bytes);
    // A new zeroed page at the end of the file; returns its number.
    Result<uint32_t> append();

    // Hands every changed and added page over to the transaction, which
    // then holds the only copy: the last use of this object.
    Status flush();

  private:
    Result<std::vector<uint8_t>*> load(uint32_t page);

    PageTransaction& transaction_;
    PageCache& cache_;
    uint32_t pageCount_;
    std::map<uint32_t, std::vector<uint8_t>> pages_;
    std::set<uint32_t> changed_;
    bool flushed_ = false;
};

}  // namespace jet
