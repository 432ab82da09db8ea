/*
 * Places one row's bytes on a data page of a given owner within a write's TransactionPages, and
 * returns the slot it took or none so the caller can try another page. Each function first checks
 * that the page lies within the file, starts with the Data type byte and names `owner` at
 * kDataOwnerOffset. It then asks DataPageEditor whether the row can be appended where the page
 * stands; only addRowToPage falls back to parsing and rebuilding the whole page.
 */
#include "jet/pages/row_placement.h"

#include <vector>

#include "jet/pages/data_page_editor.h"
#include "jet/util/byte_order.h"

namespace jet {

Result<std::optional<uint8_t>> addRowToPage(TransactionPages& pages, const Format& format,
                                            uint32_t page, uint32_t owner,
                                            std::span<const uint8_t> row, uint16_t flags,
                                            bool mayRepack) {
    // A page past the end, of another type or of another owner is not an error here: none tells
    // the caller to look elsewhere.
    const std::optional<uint8_t> none;
    if (page >= pages.pageCount()) return none;
    JET_ASSIGN(auto bytes, pages.read(page));
    if (bytes[0] != static_cast<uint8_t>(PageType::Data) ||
        loadU32(bytes, kDataOwnerOffset) != owner) {
        return none;
    }
    JET_ASSIGN(auto inPlace, DataPageEditor::canAppend(format, page, bytes, row.size()));
    if (inPlace == DataPageEditor::InPlace::Fits) {
        JET_ASSIGN(auto* changed, pages.modify(page));
        return std::optional<uint8_t>(DataPageEditor::append(format, *changed, row, flags));
    }
    // A packed page without room would have none once taken apart either.
    if (inPlace == DataPageEditor::InPlace::NoRoom || !mayRepack) return none;
    // The full parse and rebuild runs only when the in-place append was ruled out for a reason
    // other than NoRoom and the caller allows it; the built bytes then replace the whole page
    // through write().
    JET_ASSIGN(auto editor, DataPageEditor::parse(format, page, bytes));
    if (!editor.canAdd(row.size())) return none;
    uint8_t slot = editor.add(std::vector<uint8_t>(row.begin(), row.end()), flags);
    JET_ASSIGN(auto built, editor.build());
    JET_TRY(pages.write(page, built));
    return std::optional<uint8_t>(slot);
}

Result<std::optional<uint8_t>> addRowAfterOwnRow(TransactionPages& pages, const Format& format,
                                                 uint32_t page, uint32_t owner,
                                                 std::span<const uint8_t> row, uint16_t flags) {
    const std::optional<uint8_t> none;
    if (page >= pages.pageCount()) return none;
    // Taken to change at once: the caller's own last row already changed it.
    JET_ASSIGN(auto* changed, pages.modify(page));
    std::span<uint8_t> bytes(*changed);
    if (bytes[0] != static_cast<uint8_t>(PageType::Data) ||
        loadU32(bytes, kDataOwnerOffset) != owner) {
        return none;
    }
    // canAppendAfterAppend instead of canAppend: the page is taken to be as the caller's last
    // append left it, so anything but Fits gives none, never a repack.
    JET_ASSIGN(auto inPlace, DataPageEditor::canAppendAfterAppend(format, page, bytes, row.size()));
    if (inPlace != DataPageEditor::InPlace::Fits) return none;
    return std::optional<uint8_t>(DataPageEditor::append(format, bytes, row, flags, true));
}

Result<bool> startPageWithRow(TransactionPages& pages, const Format& format, uint32_t page,
                              uint32_t owner, std::span<const uint8_t> row, uint16_t flags) {
    JET_ASSIGN(auto* fresh, pages.modify(page));
    DataPageEditor::initialize(format, *fresh, owner, true);  // an allocated page is zero
    JET_ASSIGN(auto inPlace, DataPageEditor::canAppend(format, page, *fresh, row.size()));
    // When even an empty page cannot take the row, false comes back with the page already
    // initialized for `owner` but holding no row.
    if (inPlace != DataPageEditor::InPlace::Fits) return false;
    DataPageEditor::append(format, *fresh, row, flags, true);  // initialize cleared it
    return true;
}

}  // namespace jet
