/*
 * Implements LongValueReader, which keeps the one LVAL page it last opened. That page is reused
 * while the row asked for lies on the same page number and the cache's epoch is unchanged.
 * makeLongValueRowFetcher wraps a reader of its own in a fetcher.
 */
#include "jet/tables/long_value_reader.h"

#include <memory>
#include <string>

namespace jet {

Result<const DataPage*> LongValueReader::lvalPage(uint32_t number) {
    if (page_ && page_->number() == number && epoch_ == cache_->epoch()) return &*page_;
    // The old page is dropped before the lookup, so a failed lookup keeps no stale page.
    page_.reset();
    JET_ASSIGN(PageRef page, cache_->page(number));
    JET_ASSIGN(DataPage dataPage, DataPage::open(*format_, std::move(page)));
    if (!dataPage.isLval()) {
        return Status::corruption("the page is not a long-value (LVAL) page");
    }
    page_ = std::move(dataPage);
    epoch_ = cache_->epoch();
    return &*page_;
}

Result<std::span<const uint8_t>> LongValueReader::row(RowId ref) {
    // Built only on failure: the reader runs for every memo and OLE value.
    const auto where = [ref] {
        return "long value at page " + std::to_string(ref.page) + ", row " +
               std::to_string(ref.slot);
    };
    auto page = lvalPage(ref.page);
    if (!page) return page.status().withContext(where());
    auto slot = (*page)->row(ref.slot);
    if (!slot) return slot.status().withContext(where());
    // A slot of any kind but Normal counts as deleted.
    if (slot->kind != RowKind::Normal) {
        return Status::corruption(where() + ": the row is deleted");
    }
    return slot->bytes;
}

LongValueRowFetcher makeLongValueRowFetcher(PageCache& cache, const Format& format) {
    // The reader is held by shared_ptr because std::function must be copyable. Copies of the
    // fetcher share one reader and its page.
    auto reader = std::make_shared<LongValueReader>(cache, format);
    return [reader](RowId ref) { return reader->row(ref); };
}

}  // namespace jet
