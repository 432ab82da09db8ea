/*
 * Hands out and takes back pages and records them in usage maps, all through pages_. The global
 * map in row 0 of page 1 marks a free page with a set bit. allocate() reuses the first free page
 * found there, or appends one, and clears its bit; release() zeroes the page and sets its bit.
 * setInMap() and lastInMap() edit and search an object's own map. That map is either inline (a
 * start page plus a bitmap in the row) or a list of bitmap pages, each covering a fixed run of
 * page numbers. Map rows are edited in a DataPageEditor and written back through build(); bitmap
 * pages are changed in place through pages_.modify().
 */
#include "jet/page_allocator.h"

#include <string>
#include <vector>

#include "jet/byte_order.h"
#include "jet/data_page_editor.h"

namespace jet {
namespace {

// Pages up to kGlobalMapPage + 1 (0, 1 and 2) are never handed out by findFreePage() or taken back
// by release().
constexpr uint32_t kGlobalMapPage = 1;

// Bits run least significant first within each byte: bit 10 is bit 2 of byte 1.
bool bitAt(std::span<const uint8_t> bitmap, uint64_t bit) {
    return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

void putBit(std::span<uint8_t> bitmap, uint64_t bit, bool on) {
    auto mask = static_cast<uint8_t>(1u << (bit % 8));
    if (on) {
        bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] | mask);
    } else {
        bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] & ~mask);
    }
}

std::string mapName(RowRef map) {
    return "the page map at page " + std::to_string(map.page) + ", row " + std::to_string(map.row);
}

}  // namespace

Result<uint32_t> PageAllocator::allocate() {
    JET_ASSIGN(auto free, findFreePage());
    uint32_t page = 0;
    if (free) {
        page = *free;
        // A reused page is overwritten with zeros, so none of its old content survives; either way
        // its global bit is then cleared to mark it used.
        JET_TRY(pages_.write(page, std::vector<uint8_t>(format_.pageSize)));
    } else {
        JET_ASSIGN(page, pages_.append());
    }
    JET_TRY(setGlobalBit(page, false));
    return page;
}

Status PageAllocator::release(uint32_t page) {
    // Pages 0 to 2 are refused as corruption, matching findFreePage(), which never hands them out.
    if (page <= kGlobalMapPage + 1) {
        return Status::corruption("page " + std::to_string(page) + " cannot be given back");
    }
    // Zeroed before its bit is set, so a page marked free holds no leftover rows.
    JET_TRY(pages_.write(page, std::vector<uint8_t>(format_.pageSize)));
    return setGlobalBit(page, true);
}

Result<std::optional<uint32_t>> PageAllocator::findFreePage() {
    JET_ASSIGN(auto bytes, pages_.read(kGlobalMapPage));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, kGlobalMapPage, bytes));
    if (editor.rowCount() == 0) return Status::corruption("page 1 holds no global page map");
    const auto& row = editor.row(0).bytes;
    // Only inline maps are searched; a reference global map only grows at the end.
    if (row.size() <= kUsageMapInlineBitmapOffset || row[0] != kUsageMapInline) {
        // A row with no bitmap bytes also yields no free page, so allocate() appends.
        return std::optional<uint32_t>();
    }
    uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
    std::span<const uint8_t> bitmap(row.data() + kUsageMapInlineBitmapOffset,
                                    row.size() - kUsageMapInlineBitmapOffset);
    // With start 0 and a first bitmap byte 0x18, bits 3 and 4 are set, so page 3 is returned. Bits
    // for pages at or past pageCount() stop the search, since those pages do not exist.
    for (uint64_t bit = 0; bit < bitmap.size() * 8; ++bit) {
        uint64_t page = start + bit;
        if (page >= pages_.pageCount()) break;
        if (page > kGlobalMapPage + 1 && bitAt(bitmap, bit)) {
            return std::optional<uint32_t>(static_cast<uint32_t>(page));
        }
    }
    return std::optional<uint32_t>();
}

Status PageAllocator::setGlobalBit(uint32_t page, bool free) {
    JET_ASSIGN(auto bytes, pages_.read(kGlobalMapPage));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, kGlobalMapPage, bytes));
    if (editor.rowCount() == 0) return Status::corruption("page 1 holds no global page map");
    auto& row = editor.row(0).bytes;
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption("the global page map on page 1 is cut short");
    }
    if (row[0] != kUsageMapInline) {
        // Reference form: change the bit where a bitmap page covers it.
        uint64_t perPage = uint64_t{format_.pageSize - kUsageBitmapPageHeaderSize} * 8;
        uint64_t entry = page / perPage;
        if (1 + 4 * (entry + 1) > row.size()) return Status::ok();
        uint32_t bitmapPage = loadU32(row, 1 + 4 * entry);
        if (bitmapPage == 0 || bitmapPage >= pages_.pageCount()) return Status::ok();
        JET_ASSIGN(auto* target, pages_.modify(bitmapPage));
        putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize), page % perPage,
               free);
        return Status::ok();
    }
    uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
    if (page < start) return Status::ok();  // pages before the window count as used
    uint64_t bit = page - start;
    size_t bitmapBytes = row.size() - kUsageMapInlineBitmapOffset;
    if (bit >= bitmapBytes * 8) {
        // The file outgrew the map: widen it; pages past the end of file are free.
        size_t needed = static_cast<size_t>(bit / 8 + 1);
        row.resize(kUsageMapInlineBitmapOffset + needed, 0xFF);
    }
    putBit(std::span<uint8_t>(row).subspan(kUsageMapInlineBitmapOffset), bit, free);
    auto built = editor.build();
    // build() fails when the widened row no longer fits on page 1; nothing has been written to
    // page 1 then.
    if (!built) {
        return Status::notSupported("the global page map on page 1 has no room to cover page " +
                                    std::to_string(page));
    }
    return pages_.write(kGlobalMapPage, std::move(*built));
}

Status PageAllocator::setInMap(RowRef map, uint32_t page, bool member) {
    if (map.isNull()) return Status::ok();  // an object without a map
    JET_ASSIGN(auto bytes, pages_.read(map.page));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, map.page, bytes));
    if (map.row >= editor.rowCount() || editor.row(map.row).flags == kRowDeleted) {
        return Status::corruption(mapName(map) + " does not exist");
    }
    // Edited on a copy: allocate() below may rewrite the map page, so the row is put into a fresh
    // parse at the end.
    std::vector<uint8_t> row = editor.row(map.row).bytes;
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption(mapName(map) + " is cut short");
    }
    uint64_t perPage = uint64_t{format_.pageSize - kUsageBitmapPageHeaderSize} * 8;
    if (row[0] == kUsageMapInline) {
        uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
        std::span<uint8_t> bitmap(row.data() + kUsageMapInlineBitmapOffset,
                                  row.size() - kUsageMapInlineBitmapOffset);
        uint64_t bits = bitmap.size() * 8;
        if (page >= start && page - start < bits) {
            putBit(bitmap, page - start, member);
        } else if (!member) {
            return Status::ok();
        } else {
            // Out of the window: move the window, or turn the map into references.
            std::vector<uint32_t> members{page};
            for (uint64_t bit = 0; bit < bits; ++bit) {
                if (bitAt(bitmap, bit)) members.push_back(static_cast<uint32_t>(start + bit));
            }
            uint32_t low = page, high = page;
            for (uint32_t p : members) {
                low = std::min(low, p);
                high = std::max(high, p);
            }
            // The window is rebuilt around the new page and every current member, its start
            // rounded down to a multiple of 8. With start 100, members 101 and 105, and new page
            // 120, low becomes 96 and high 120. As 24 < 32 bits of a 4-byte bitmap, the start
            // becomes 96 with bits 5, 9 and 24 set.
            low &= ~7u;
            std::fill(bitmap.begin(), bitmap.end(), uint8_t{0});
            if (high - low < bits) {
                storeU32(row, kUsageMapInlineStartOffset, low);
                for (uint32_t p : members) putBit(bitmap, p - low, true);
            } else {
                // Too wide for the window: the row, kept at its size, becomes a reference map with
                // (size - 1) / 4 entries. Each member is set on the bitmap page of its entry.
                size_t entries = (row.size() - 1) / 4;
                std::fill(row.begin(), row.end(), uint8_t{0});
                row[0] = kUsageMapReference;
                for (uint32_t p : members) {
                    uint64_t entry = p / perPage;
                    // A member beyond the last entry fails, and the row copy is then not written
                    // back.
                    if (entry >= entries) {
                        return Status::notSupported(mapName(map) + " cannot reach page " +
                                                    std::to_string(p));
                    }
                    uint32_t bitmapPage = loadU32(row, 1 + 4 * entry);
                    if (bitmapPage == 0) {
                        JET_ASSIGN(bitmapPage, allocate());
                        JET_ASSIGN(auto* fresh, pages_.modify(bitmapPage));
                        (*fresh)[0] = static_cast<uint8_t>(PageType::UsageBitmap);
                        (*fresh)[1] = 0x01;
                        // The new page gets the bitmap type in byte 0 and 0x01 in byte 1. Its
                        // number goes into the entry, so later members of the same entry reuse it.
                        storeU32(row, 1 + 4 * entry, bitmapPage);
                    }
                    JET_ASSIGN(auto* target, pages_.modify(bitmapPage));
                    putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize),
                           p % perPage, true);
                }
            }
        }
    } else if (row[0] == kUsageMapReference) {
        size_t entries = (row.size() - 1) / 4;
        uint64_t entry = page / perPage;
        if (entry >= entries) {
            // Removing a page that no entry covers changes nothing; adding one fails, as the row
            // has no entry for it.
            if (!member) return Status::ok();
            return Status::notSupported(mapName(map) + " cannot reach page " +
                                        std::to_string(page));
        }
        uint32_t bitmapPage = loadU32(row, 1 + 4 * entry);
        if (bitmapPage == 0) {
            // Removing from a range with no bitmap page changes nothing; adding allocates one.
            if (!member) return Status::ok();
            JET_ASSIGN(bitmapPage, allocate());
            JET_ASSIGN(auto* fresh, pages_.modify(bitmapPage));
            (*fresh)[0] = static_cast<uint8_t>(PageType::UsageBitmap);
            (*fresh)[1] = 0x01;
            storeU32(row, 1 + 4 * entry, bitmapPage);
        }
        // An entry naming a page past the end, or one not typed as a bitmap page, is reported as
        // corruption rather than written over.
        if (bitmapPage >= pages_.pageCount()) {
            return Status::corruption(mapName(map) + " names page " + std::to_string(bitmapPage) +
                                      " beyond the end of the file");
        }
        JET_ASSIGN(auto* target, pages_.modify(bitmapPage));
        if ((*target)[0] != static_cast<uint8_t>(PageType::UsageBitmap)) {
            return Status::corruption(mapName(map) + " names page " + std::to_string(bitmapPage) +
                                      ", which is no bitmap page");
        }
        putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize), page % perPage,
               member);
    } else {
        return Status::corruption(mapName(map) + " has an unknown form");
    }
    // The map page may have changed while bitmap pages were allocated: re-read it.
    JET_ASSIGN(auto current, pages_.read(map.page));
    JET_ASSIGN(auto latest, DataPageEditor::parse(format_, map.page, current));
    // Only this map's row is replaced in the fresh parse, so changes allocate() made elsewhere on
    // the page are kept.
    latest.row(map.row).bytes = std::move(row);
    JET_ASSIGN(auto built, latest.build());
    return pages_.write(map.page, std::move(built));
}

// Returns the highest page the map marks, or none for a null map or one with no bit set.
Result<std::optional<uint32_t>> PageAllocator::lastInMap(RowRef map) {
    if (map.isNull()) return std::optional<uint32_t>();
    JET_ASSIGN(auto bytes, pages_.read(map.page));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, map.page, bytes));
    if (map.row >= editor.rowCount()) return Status::corruption(mapName(map) + " does not exist");
    std::vector<uint8_t> row = editor.row(map.row).bytes;
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption(mapName(map) + " is cut short");
    }
    if (row[0] == kUsageMapInline) {
        uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
        std::span<const uint8_t> bitmap(row.data() + kUsageMapInlineBitmapOffset,
                                        row.size() - kUsageMapInlineBitmapOffset);
        // Scans from the top bit down, so the first set bit found is the highest page.
        for (uint64_t bit = bitmap.size() * 8; bit-- > 0;) {
            if (bitAt(bitmap, bit))
                return std::optional<uint32_t>(static_cast<uint32_t>(start + bit));
        }
        return std::optional<uint32_t>();
    }
    uint64_t perPage = uint64_t{format_.pageSize - kUsageBitmapPageHeaderSize} * 8;
    // Entries are scanned last to first and each bitmap page top bit first, skipping zero or
    // out-of-file entries. The page is entry * perPage + bit: entry 1, bit 5 gives perPage + 5.
    for (size_t entry = (row.size() - 1) / 4; entry-- > 0;) {
        uint32_t bitmapPage = loadU32(row, 1 + 4 * entry);
        if (bitmapPage == 0 || bitmapPage >= pages_.pageCount()) continue;
        JET_ASSIGN(auto bitmapBytes, pages_.read(bitmapPage));
        auto bitmap = bitmapBytes.subspan(kUsageBitmapPageHeaderSize);
        for (uint64_t bit = bitmap.size() * 8; bit-- > 0;) {
            if (bitAt(bitmap, bit)) {
                return std::optional<uint32_t>(static_cast<uint32_t>(entry * perPage + bit));
            }
        }
    }
    return std::optional<uint32_t>();
}

}  // namespace jet
