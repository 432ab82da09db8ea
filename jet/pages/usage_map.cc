/*
 * Searches a usage map for the next or previous page it holds, without expanding the map. A map is
 * parsed once from its row: the inline form keeps its start page and bitmap, the reference form
 * keeps the list of bitmap page numbers. Those pages are then fetched through the PageCache one at
 * a time during each search and held only while scanned. Both forms end in findSetBitForward or
 * findSetBitBackward, which read bits LSB-first and skip all-clear stretches kBlock bytes at a
 * time.
 */
#include "jet/pages/usage_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "jet/pages/data_page.h"
#include "jet/util/byte_order.h"

namespace jet {

namespace {

// Empty stretches are skipped a block at a time, as the bitmap pages of a
// large table, or the last of them, are mostly empty.
constexpr size_t kBlock = 32;

// Whether the kBlock bytes from `at` are all clear.
bool blockIsClear(std::span<const uint8_t> bitmap, size_t at) {
    // Four 64-bit words cover the 32 bytes; memcpy reads them without relying on the alignment of
    // the bitmap's data. Callers make sure all kBlock bytes lie inside the bitmap.
    uint64_t words[kBlock / 8];
    std::memcpy(words, bitmap.data() + at, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

}  // namespace

size_t standardMapBitmapBytes(const Format& format) {
    return format.version == JetVersion::Jet3 ? 128 : 64;
}

std::optional<uint64_t> findSetBitForward(std::span<const uint8_t> bitmap, uint64_t from) {
    // Bit `from` lies past the end, so no set bit can follow it.
    if (from >= uint64_t{bitmap.size()} * 8) return std::nullopt;
    size_t at = static_cast<size_t>(from / 8);
    // Shifting right by from % 8 drops the bits below `from` in its byte: with from = 10 and byte
    // 1 = 0x10, 0x10 >> 2 = 0x04, whose two trailing zeros give bit 10 + 2 = 12.
    auto first = static_cast<uint8_t>(bitmap[at] >> (from % 8));
    if (first != 0) return from + static_cast<uint64_t>(std::countr_zero(first));
    for (++at; at < bitmap.size();) {
        // Past the first byte every bit counts, so a clear block is passed whole, otherwise one
        // byte at a time; the first nonzero byte gives its lowest set bit.
        if (at + kBlock <= bitmap.size() && blockIsClear(bitmap, at)) {
            at += kBlock;
        } else if (bitmap[at] == 0) {
            ++at;
        } else {
            return uint64_t{at} * 8 + static_cast<uint64_t>(std::countr_zero(bitmap[at]));
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> findSetBitBackward(std::span<const uint8_t> bitmap, uint64_t from) {
    if (bitmap.empty()) return std::nullopt;
    // A `from` past the end is clamped to the last bit, so a search from UINT32_MAX starts at the
    // top of the bitmap.
    const uint64_t bit = std::min<uint64_t>(from, uint64_t{bitmap.size()} * 8 - 1);
    size_t at = static_cast<size_t>(bit / 8);
    // For bit 13, at = 1 and keep = 6, so the mask 0x3F keeps bits 8 to 13. `top` turns a byte
    // into its highest set bit: 0x20 at index 1 has two leading zeros and gives 8 + 7 - 2 = 13.
    unsigned keep = static_cast<unsigned>(bit % 8) + 1;  // bits 0..bit%8 of this byte
    auto first = static_cast<uint8_t>(bitmap[at] & ((1u << keep) - 1));
    auto top = [](size_t index, uint8_t byte) {
        return uint64_t{index} * 8 + 7 - static_cast<uint64_t>(std::countl_zero(byte));
    };
    if (first != 0) return top(at, first);
    while (at > 0) {
        // The block checked is the kBlock bytes just below `at`, so after a skip `at` still marks
        // the end of the part not yet searched.
        if (at >= kBlock && blockIsClear(bitmap, at - kBlock)) {
            at -= kBlock;
        } else if (bitmap[--at] != 0) {
            return top(at, bitmap[at]);
        }
    }
    return std::nullopt;
}

Result<UsageMap> UsageMap::load(PageCache& cache, const Format& format, RowId where) {
    std::string name =
        "usage map at page " + std::to_string(where.page) + ", row " + std::to_string(where.slot);
    JET_ASSIGN(PageRef page, cache.page(where.page));
    auto dataPage = DataPage::open(format, page);
    if (!dataPage) return dataPage.status().withContext(name);
    auto slot = dataPage->row(where.slot);
    if (!slot) return slot.status().withContext(name);
    // A deleted or moved row is refused here rather than followed.
    if (slot->kind != RowKind::Normal) {
        return Status::corruption(name + ": the row is deleted or moved");
    }
    auto map = fromRow(cache, format, slot->bytes);
    if (!map) return map.status().withContext(name);
    return map;
}

Result<UsageMap> UsageMap::fromRow(PageCache& cache, const Format& format,
                                   std::span<const uint8_t> row) {
    UsageMap map(cache, format);
    if (row.empty()) return Status::corruption("the map row is empty");
    if (row[0] == kUsageMapInline) {
        // A row shorter than the inline header is corruption; one that ends right after it gives
        // an empty bitmap, in which no search finds anything.
        if (row.size() < kUsageMapInlineBitmapOffset) {
            return Status::corruption("the inline map row is too short");
        }
        map.inline_ = true;
        map.start_ = loadU32(row, kUsageMapInlineStartOffset);
        auto bitmap = row.subspan(kUsageMapInlineBitmapOffset);
        map.bitmap_.assign(bitmap.begin(), bitmap.end());
        return map;
    }
    if (row[0] == kUsageMapReference) {
        map.inline_ = false;
        // Trailing bytes short of a whole word are ignored; zero entries are kept so that entry i
        // still covers the i-th stretch of pages.
        for (size_t at = 1; at + 4 <= row.size(); at += 4) {
            map.bitmapPages_.push_back(loadU32(row, at));
        }
        return map;
    }
    return Status::corruption("unknown map type " + std::to_string(row[0]));
}

uint64_t UsageMap::bitsPerBitmapPage() const {
    return uint64_t{format_->pageSize - kUsageBitmapPageHeaderSize} * 8;
}

Result<std::span<const uint8_t>> UsageMap::bitmapOf(size_t entry, PageRef& holder) const {
    uint32_t number = bitmapPages_[entry];
    // The page stays alive in the caller's holder, so the returned span, which points into it, is
    // valid as long as that holder.
    JET_ASSIGN(holder, cache_->page(number));
    if (holder->type() != static_cast<uint8_t>(PageType::UsageBitmap) ||
        holder->size() != format_->pageSize) {
        return Status::corruption("page " + std::to_string(number) +
                                  " of a usage map is not a bitmap page (type " +
                                  std::to_string(holder->type()) + ")");
    }
    return holder->bytes().subspan(kUsageBitmapPageHeaderSize);
}

Result<std::optional<uint32_t>> UsageMap::nextFrom(uint32_t from) const {
    if (inline_) {
        // A `from` at or below start_ searches from bit 0. With start_ = 100 and from = 130 the
        // search starts at bit 30, and a set bit 33 gives page 133; a result past UINT32_MAX
        // counts as none.
        uint64_t bit = from > start_ ? from - start_ : 0;
        auto found = findSetBitForward(bitmap_, bit);
        if (!found || *found + start_ > UINT32_MAX) return std::optional<uint32_t>();
        return std::optional<uint32_t>(static_cast<uint32_t>(*found + start_));
    }
    uint64_t perPage = bitsPerBitmapPage();
    // With 4096-byte pages and the 4-byte header the map's format describes, each entry covers
    // 32,736 pages: from = 40,000 starts at entry 1 (base 32,736) at bit 7,264, and each later
    // entry from bit 0. An entry of 0 has no bitmap page and is passed over.
    for (size_t entry = static_cast<size_t>(from / perPage); entry < bitmapPages_.size(); ++entry) {
        if (bitmapPages_[entry] == 0) continue;
        PageRef holder;
        JET_ASSIGN(auto bitmap, bitmapOf(entry, holder));
        uint64_t base = entry * perPage;
        auto found = findSetBitForward(bitmap, from > base ? from - base : 0);
        if (!found) continue;
        if (base + *found > UINT32_MAX) break;
        return std::optional<uint32_t>(static_cast<uint32_t>(base + *found));
    }
    return std::optional<uint32_t>();
}

Result<std::optional<uint32_t>> UsageMap::previousFrom(uint32_t from) const {
    if (inline_) {
        // Inline, nothing in the map lies below start_.
        if (from < start_) return std::optional<uint32_t>();
        auto found = findSetBitBackward(bitmap_, from - start_);
        if (!found || *found + start_ > UINT32_MAX) return std::optional<uint32_t>();
        return std::optional<uint32_t>(static_cast<uint32_t>(*found + start_));
    }
    uint64_t perPage = bitsPerBitmapPage();
    // Starts at the entry that holds `from`, or at the last entry when `from` lies beyond them
    // all; for earlier entries from - base is past their bitmap, and findSetBitBackward clamps it
    // to the entry's last bit.
    size_t entry = std::min<size_t>(static_cast<size_t>(from / perPage) + 1, bitmapPages_.size());
    while (entry-- > 0) {
        if (bitmapPages_[entry] == 0) continue;
        PageRef holder;
        JET_ASSIGN(auto bitmap, bitmapOf(entry, holder));
        uint64_t base = entry * perPage;
        auto found = findSetBitBackward(bitmap, from - base);
        if (!found) continue;
        return std::optional<uint32_t>(static_cast<uint32_t>(base + *found));
    }
    return std::optional<uint32_t>();
}

}  // namespace jet
