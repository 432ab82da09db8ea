/*
 * Builds the raw pages a new database starts with: the header page, an inline usage-map row, and
 * the page holding the global usage map. buildInlineUsageMap and buildGlobalMapPage return an
 * empty vector when the result does not fit, so callers must check for emptiness.
 */
#include "jet/create/creation_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jet/pages/data_page_editor.h"
#include "jet/pages/database_header.h"
#include "jet/pages/usage_map.h"
#include "jet/util/byte_order.h"

namespace jet {
namespace {

constexpr uint8_t kHeaderConstant[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                       0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                       0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr char kEngineName[] = "Standard Jet DB";
// Jet 4 keeps these bytes in clear after the masked range.
constexpr uint8_t kJet4Trailer[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
constexpr size_t kCommitSlotsSize = 512;
constexpr uint16_t kCodePage = 1252;
constexpr uint16_t kGeneralOrder = 1033;
constexpr uint32_t kGlobalMapOwner = 1;

}  // namespace

std::vector<uint8_t> buildHeaderPage(const Format& format, double creationDate) {
    std::vector<uint8_t> page(format.pageSize, 0);
    if (page.size() < 2048)
        return page;  // no such format; keeps the compiler's null analysis quiet
    std::span<uint8_t> bytes(page);
    page[1] = 0x01;
    std::memcpy(page.data() + kHeaderEngineNameOffset, kEngineName, sizeof kEngineName);
    // One byte tells Jet 3 (0x00) from the later format (0x01).
    page[kHeaderVersionOffset] = format.version == JetVersion::Jet3 ? 0x00 : 0x01;
    std::memcpy(page.data() + kHeaderMaskOffset, kHeaderConstant, sizeof kHeaderConstant);
    storeU16(bytes, kHeaderCodePageOffset, kCodePage);
    if (format.version == JetVersion::Jet3) {
        storeU16(bytes, kHeaderJet3SortOrderOffset, kGeneralOrder);
    } else {
        storeU16(bytes, kHeaderJet4SortOrderOffset, kGeneralOrder);
        std::memcpy(page.data() + kHeaderJet4CreationDateOffset, &creationDate,
                    sizeof creationDate);
        // A blank password reads as the mask derived from the date's day.
        const auto day = static_cast<uint32_t>(std::floor(creationDate));
        for (size_t i = 0; i < format.passwordLength; i += 4) {
            storeU32(bytes, kHeaderPasswordOffset + i, day);
        }
        std::memcpy(page.data() + kHeaderMaskOffset + format.headerMaskLength, kJet4Trailer,
                    sizeof kJet4Trailer);
    }
    // Across the last 512 bytes, the second byte of each 2-byte slot gets 0x01 and the first stays
    // zero.
    for (size_t at = format.pageSize - kCommitSlotsSize; at < format.pageSize; at += 2) {
        page[at + 1] = 0x01;
    }
    // Called once, on the finished page, after every field above is written.
    toggleHeaderMask(format, page);
    return page;
}

std::vector<uint8_t> buildInlineUsageMap(const Format& format, const std::vector<uint32_t>& pages,
                                         size_t maxBitmapBytes) {
    const size_t standard = standardMapBitmapBytes(format);
    uint32_t start = 0;
    size_t bitmapBytes = standard;
    if (!pages.empty()) {
        const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
        // The first page is rounded down to a multiple of 8 so bits stay byte-aligned: pages 13
        // and 30 give start 8, 3 bitmap bytes unless the standard size is larger, and set bit 5 of
        // byte 0 and bit 6 of byte 2.
        start = *low / 8 * 8;
        bitmapBytes = std::max(standard, static_cast<size_t>((*high - start) / 8 + 1));
        // Returns an empty row rather than one wider than maxBitmapBytes.
        if (bitmapBytes > maxBitmapBytes) return {};
    }
    std::vector<uint8_t> row(kUsageMapInlineBitmapOffset + bitmapBytes, 0);
    row[0] = kUsageMapInline;
    storeU32(row, kUsageMapInlineStartOffset, start);
    for (uint32_t page : pages) {
        const uint32_t bit = page - start;
        row[kUsageMapInlineBitmapOffset + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    return row;
}

std::vector<uint8_t> buildGlobalMapPage(const Format& format, uint32_t pageCount) {
    const size_t bitmapBytes =
        std::max(standardMapBitmapBytes(format), static_cast<size_t>((pageCount + 7) / 8));
    std::vector<uint8_t> global(kUsageMapInlineBitmapOffset + bitmapBytes, 0);
    global[0] = kUsageMapInline;
    // Bits from pageCount to the end of the bitmap are set and those below stay clear, so with
    // pageCount 10 bits 0-9 are 0 and bit 10 onward is 1.
    for (size_t bit = pageCount; bit < bitmapBytes * 8; ++bit) {
        global[kUsageMapInlineBitmapOffset + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    // A second row, an inline map of standard size with no bits set, follows the global map on the
    // same page.
    std::vector<uint8_t> empty(kUsageMapInlineBitmapOffset + standardMapBitmapBytes(format), 0);

    DataPageEditor page = DataPageEditor::empty(format, kGlobalMapOwner);
    page.add(std::move(global), 0);
    page.add(std::move(empty), 0);
    auto built = page.build();
    // Only a file of more than ~32,000 pages would overflow page 1; the
    // caller refuses those before.
    return built ? std::move(built).value() : std::vector<uint8_t>{};
}

}  // namespace jet
