/*
 * Builds the LvalRowFetcher that reads long-value rows through the page cache. Each call loads the
 * page, opens it as a data page, checks that it is an LVAL page and that the slot holds a normal
 * row, and returns the row's bytes. A shared PageRef pins the page behind the span returned last.
 */
#include "jet/lval_fetcher.h"

#include <memory>
#include <string>

#include "jet/data_page.h"

namespace jet {

LvalRowFetcher makeLvalRowFetcher(PageCache& cache, const Format& format) {
    // Shared by every copy of the std::function, so copies keep one pin between them; cache and
    // format are captured by reference.
    auto current = std::make_shared<PageRef>();
    return [&cache, &format, current](RowRef ref) -> Result<std::span<const uint8_t>> {
        // Built only on failure: the fetcher runs for every memo and OLE value.
        const auto where = [ref] {
            return "long value at page " + std::to_string(ref.page) + ", row " +
                   std::to_string(ref.row);
        };
        auto page = cache.page(ref.page);
        if (!page) return page.status().withContext(where());
        auto dataPage = DataPage::open(format, *page);
        if (!dataPage) return dataPage.status().withContext(where());
        if (!dataPage->isLval()) {
            return Status::corruption(where() + ": the page is not a long-value (LVAL) page");
        }
        auto slot = dataPage->row(ref.row);
        if (!slot) return slot.status().withContext(where());
        if (slot->kind != RowKind::Normal) {
            return Status::corruption(where() + ": the row is deleted");
        }
        *current = *page;
        return slot->bytes;
    };
}

}  // namespace jet
