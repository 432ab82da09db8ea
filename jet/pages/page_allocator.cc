/*
 * Hands out, gives back and records pages through the page maps kept in rows of data pages: the
 * global map in row 0 of page 1, where a set bit means free, and the maps of objects, where a set
 * bit means the page belongs to them. A map row is either inline (form byte 0, u32 first page at
 * 1, bitmap from 5) or a reference map (form byte 1, then u32 numbers of bitmap pages, 0 for
 * none). Every change first tries putBitInPlace, which flips one bit where it already has a home.
 * Only when that fails is the row parsed with DataPageEditor, rebuilt, and its page written back.
 * Spans from pages_.read are copied before further pages are read, since reading may move the
 * bytes they point at.
 */
#include "jet/pages/page_allocator.h"

#include <algorithm>
#include <string>

#include "jet/pages/data_page_editor.h"
#include "jet/pages/usage_map.h"
#include "jet/util/byte_order.h"

namespace jet {
namespace {

constexpr uint32_t kGlobalMapPage = 1;
// Pages 0-2 (header, global map, the catalog's definition) are never handed out.
constexpr uint32_t kFirstAllocatablePage = 3;
const std::string kGlobalMapName = "the global page map on page 1";

// Bits run least significant first within each byte: bit 10 is byte 1, mask 0x04.
bool bitAt(std::span<const uint8_t> bitmap, uint64_t bit) {
    return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

// Same layout as bitAt. Callers must keep `bit` below 8 * bitmap.size(), since the index is not
// checked here.
void putBit(std::span<uint8_t> bitmap, uint64_t bit, bool on) {
    auto mask = static_cast<uint8_t>(1u << (bit % 8));
    if (on) {
        bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] | mask);
    } else {
        bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] & ~mask);
    }
}

// The global map's row, for the names of bitmap pages' maps.
constexpr RowId kGlobalMap{kGlobalMapPage, 0};

// Both the page and the slot must match for a row to be named as the global map in error messages.
std::string mapName(RowId map) {
    if (map.page == kGlobalMap.page && map.slot == kGlobalMap.slot) return kGlobalMapName;
    return "the page map at page " + std::to_string(map.page) + ", row " + std::to_string(map.slot);
}

// A reference row is one form byte followed by u32 page numbers, and leftover bytes short of four
// are ignored. A 129-byte row holds 32 entries.
size_t referenceEntries(std::span<const uint8_t> row) {
    return (row.size() - 1) / 4;
}

}  // namespace

// The first 4 bytes of a bitmap page are its header and the rest are bits. With a 4096-byte page,
// one bitmap page covers 4092 * 8 = 32736 pages.
uint64_t PageAllocator::bitsPerBitmapPage() const {
    return uint64_t{format_.pageSize - kUsageBitmapPageHeaderSize} * 8;
}

// The bounds check comes before the read, so a reference past the file is reported as corruption
// naming the map, and not as a bad page number. The returned span skips the 4-byte header.
Result<std::span<const uint8_t>> PageAllocator::bitmapPage(uint32_t number, RowId map) {
    if (number >= pages_.pageCount()) {
        return Status::corruption(mapName(map) + " names page " + std::to_string(number) +
                                  " beyond the end of the file");
    }
    JET_ASSIGN(auto bytes, pages_.read(number));
    if (bytes[0] != static_cast<uint8_t>(PageType::UsageBitmap)) {
        return Status::corruption(mapName(map) + " names page " + std::to_string(number) +
                                  ", which is no bitmap page");
    }
    return bytes.subspan(kUsageBitmapPageHeaderSize);
}

// The page is first checked through bitmapPage, so a reference that names a page of another type
// fails before any of its bytes are made writable.
Result<PageBytes*> PageAllocator::modifyBitmapPage(uint32_t number, RowId map) {
    JET_TRY(bitmapPage(number, map).status());
    return pages_.modify(number);
}

// pageCount is read after the append, so for the stretch holding the new page its own bit is left
// clear, counting it as used. Example: entry 0 with the file now 10 pages long sets bits 10 and
// up. For an entry whose stretch starts past the end, every bit is set.
Result<uint32_t> PageAllocator::appendBitmapPage(uint64_t entry, bool pastEnd) {
    JET_ASSIGN(uint32_t number, pages_.append());
    JET_ASSIGN(auto* bytes, pages_.modify(number));
    (*bytes)[0] = static_cast<uint8_t>(PageType::UsageBitmap);
    (*bytes)[1] = 0x01;
    if (pastEnd) {
        std::span<uint8_t> bitmap = std::span<uint8_t>(*bytes).subspan(kUsageBitmapPageHeaderSize);
        const uint64_t base = entry * bitsPerBitmapPage();
        const uint64_t end = pages_.pageCount();
        for (uint64_t bit = end > base ? end - base : 0; bit < bitsPerBitmapPage(); ++bit) {
            putBit(bitmap, bit, true);
        }
    }
    return number;
}

// A reused page is the first free one at page 3 or above. It is zeroed so the caller gets the same
// zero bytes an appended page has. The global bit is cleared only after the page exists, so a map
// that must widen sees the grown pageCount.
Result<uint32_t> PageAllocator::allocate() {
    JET_ASSIGN(auto free, findFreePage());
    uint32_t page = 0;
    if (free) {
        page = *free;
        JET_TRY(pages_.write(page, std::vector<uint8_t>(format_.pageSize)));
    } else {
        JET_ASSIGN(page, pages_.append());
    }
    JET_TRY(setGlobalBit(page, false));
    return page;
}

// Pages 0-2 are refused before anything is written. The page is zeroed before its bit says free.
Status PageAllocator::release(uint32_t page) {
    if (page < kFirstAllocatablePage) {
        return Status::corruption("page " + std::to_string(page) + " cannot be given back");
    }
    JET_TRY(pages_.write(page, std::vector<uint8_t>(format_.pageSize)));
    return setGlobalBit(page, true);
}

// Only a NotFound from rowOf becomes "no global page map"; any other failure is passed on
// unchanged.
Result<std::optional<uint32_t>> PageAllocator::findFreePage() {
    JET_ASSIGN(auto bytes, pages_.read(kGlobalMapPage));
    auto found = DataPageEditor::rowOf(format_, kGlobalMapPage, bytes, 0);
    if (!found && found.status().code() == Status::Code::NotFound) {
        return Status::corruption("page 1 holds no global page map");
    }
    JET_TRY(found.status());
    // Reading bitmap pages may move page 1's bytes: a copy of the row.
    const std::vector<uint8_t> row(found->begin(), found->end());
    const uint64_t end = pages_.pageCount();
    // A set bit at or past the end of the file marks no page to reuse, since maps keep those bits
    // set. Returning nullopt then makes allocate append instead.
    auto inFile = [&](std::optional<uint64_t> page) -> std::optional<uint32_t> {
        if (!page || *page >= end) return std::nullopt;
        return static_cast<uint32_t>(*page);
    };
    // The search skips pages 0-2 relative to the window. Start 0 searches from bit 3; start 8
    // searches from bit 0. A found bit is turned back into a page by adding start.
    if (row.size() > kUsageMapInlineBitmapOffset && row[0] == kUsageMapInline) {
        const uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
        std::span<const uint8_t> bitmap(row.data() + kUsageMapInlineBitmapOffset,
                                        row.size() - kUsageMapInlineBitmapOffset);
        uint64_t from = start < kFirstAllocatablePage ? kFirstAllocatablePage - start : 0;
        auto bit = findSetBitForward(bitmap, from);
        return inFile(bit ? std::optional<uint64_t>(*bit + start) : std::nullopt);
    }
    // Entries whose stretch begins at or past the end of the file are not visited, and an entry of
    // 0 is skipped because that stretch counts as used. Only entry 0 skips bits for pages 0-2.
    if (row.size() > 1 && row[0] == kUsageMapReference) {
        const uint64_t perPage = bitsPerBitmapPage();
        for (size_t entry = 0; entry < referenceEntries(row) && entry * perPage < end; ++entry) {
            const uint32_t number = loadU32(row, 1 + 4 * entry);
            if (number == 0) continue;
            JET_ASSIGN(auto bitmap, bitmapPage(number, kGlobalMap));
            const uint64_t base = entry * perPage;
            auto bit = findSetBitForward(
                bitmap, base < kFirstAllocatablePage ? kFirstAllocatablePage - base : 0);
            // inFile is still needed, because the last visited stretch has its bits past the end
            // of the file set.
            if (bit) return inFile(base + *bit);
        }
    }
    // Also reached for a row of neither form, or one too short, so allocate falls back to
    // appending.
    return std::optional<uint32_t>();
}

// Sets the bit of `page` where it lies, in the map of row `map`: its inline
// bitmap, or a bitmap page its reference form has. True when done; false
// leaves it to the caller's general path (a window to move, a bitmap page
// to add, or a map that is not as it should be, which that path reports).
Result<bool> PageAllocator::putBitInPlace(RowId map, uint32_t page, bool on) {
    JET_ASSIGN(auto bytes, pages_.read(map.page));
    auto found = DataPageEditor::rowOf(format_, map.page, bytes, map.slot);
    if (!found || found->size() <= kUsageMapInlineBitmapOffset) return false;
    const std::span<const uint8_t> row = *found;
    if (row[0] == kUsageMapReference) {
        // With 32736 bits per bitmap page, page 40000 is entry 1, bit 7264.
        const uint64_t entry = page / bitsPerBitmapPage();
        if (entry >= referenceEntries(row)) return false;
        const uint32_t number = loadU32(row, 1 + 4 * static_cast<size_t>(entry));
        if (number == 0) return false;
        JET_ASSIGN(auto* target, modifyBitmapPage(number, map));
        putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize),
               page % bitsPerBitmapPage(), on);
        return true;
    }
    if (row[0] != kUsageMapInline) return false;
    const uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
    const uint64_t bits = uint64_t{row.size() - kUsageMapInlineBitmapOffset} * 8;
    // Example: start 16 with an 8-byte bitmap gives 64 bits, covering pages 16 to 79.
    if (page < start || page - start >= bits) return false;
    // The row's offset within the page is taken from the read bytes before pages_.modify, and is
    // then applied to the writable bytes, so the pointer into the read is not used after modify.
    const auto at = static_cast<size_t>(row.data() - bytes.data());
    const size_t length = row.size();
    JET_ASSIGN(auto* changed, pages_.modify(map.page));
    putBit(std::span<uint8_t>(*changed).subspan(at, length).subspan(kUsageMapInlineBitmapOffset),
           page - start, on);
    return true;
}

// Reaches the editor path only when the bit has no home yet: an inline page past the window, or a
// reference stretch without a bitmap page or beyond the row's entries.
Status PageAllocator::setGlobalBit(uint32_t page, bool free) {
    JET_ASSIGN(bool done, putBitInPlace(kGlobalMap, page, free));
    if (done) return Status::ok();
    JET_ASSIGN(auto bytes, pages_.read(kGlobalMapPage));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, kGlobalMapPage, bytes));
    if (editor.rowCount() == 0) return Status::corruption("page 1 holds no global page map");
    std::vector<uint8_t> row = editor.row(0).bytes;
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption(kGlobalMapName + " is cut short");
    }
    bool rowChanged = false;
    if (row[0] == kUsageMapInline) {
        const uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
        if (page < start) return Status::ok();  // pages before the window count as used
        const uint64_t bit = page - start;
        const size_t bitmapBytes = row.size() - kUsageMapInlineBitmapOffset;
        if (bit < bitmapBytes * 8) {
            putBit(std::span<uint8_t>(row).subspan(kUsageMapInlineBitmapOffset), bit, free);
            editor.row(0).bytes = std::move(row);
            JET_ASSIGN(auto built, editor.build());
            return pages_.write(kGlobalMapPage, built);
        }
        // The file outgrew the map: widen it. Pages past the end of the file
        // are free; those inside it that the map did not reach may be in use
        // and count as used, as the reference form counts them.
        std::vector<uint8_t> wider = row;
        // New bitmap bytes start as 0xFF (free). Example: start 0, a 10-byte bitmap, page 100 and
        // a 101-page file: the bitmap grows to 13 bytes, bits 80-100 are cleared as used, bit 100
        // then takes `free`, and bits 101-103 stay free.
        wider.resize(kUsageMapInlineBitmapOffset + static_cast<size_t>(bit / 8 + 1), 0xFF);
        const std::span<uint8_t> bits =
            std::span<uint8_t>(wider).subspan(kUsageMapInlineBitmapOffset);
        const uint64_t inFile = pages_.pageCount() > start ? pages_.pageCount() - start : 0;
        for (uint64_t unreached = bitmapBytes * 8;
             unreached < std::min<uint64_t>(inFile, bits.size() * 8); ++unreached) {
            putBit(bits, unreached, false);
        }
        putBit(bits, bit, free);
        editor.row(0).bytes = std::move(wider);
        // Any failure of build takes the fallback below, and its status is not returned.
        if (auto built = editor.build()) return pages_.write(kGlobalMapPage, *built);
        // Page 1 has no room for a wider bitmap: the map turns into references.
        JET_ASSIGN(row, globalMapAsReferences(row));
        rowChanged = true;
    } else if (row[0] != kUsageMapReference) {
        return Status::corruption(kGlobalMapName + " has an unknown form");
    }
    // For a row that was already a reference map, rowChanged becomes true only if a bitmap page
    // had to be added.
    JET_TRY(setReferenceGlobalBit(row, page, free, rowChanged));
    if (!rowChanged) return Status::ok();
    // Page 1 is re-read: appending bitmap pages does not touch it, but be sure.
    JET_ASSIGN(auto current, pages_.read(kGlobalMapPage));
    JET_ASSIGN(auto latest, DataPageEditor::parse(format_, kGlobalMapPage, current));
    latest.row(0).bytes = std::move(row);
    JET_ASSIGN(auto built, latest.build());
    return pages_.write(kGlobalMapPage, built);
}

// Builds a reference row sized by standardMapBitmapBytes and moves every page's state from the
// inline bitmap into newly appended bitmap pages.
Result<std::vector<uint8_t>> PageAllocator::globalMapAsReferences(
    std::span<const uint8_t> inlineRow) {
    const uint32_t start = loadU32(inlineRow, kUsageMapInlineStartOffset);
    const auto oldBitmap = inlineRow.subspan(kUsageMapInlineBitmapOffset);
    const uint64_t oldEnd = pages_.pageCount();
    // A page the inline map did not reach counts as used: it may be.
    auto wasFree = [&](uint64_t page) {
        return page >= start && page - start < oldBitmap.size() * 8 &&
               bitAt(oldBitmap, page - start);
    };

    // The standard map row: its entries reach past the largest file the format allows.
    std::vector<uint8_t> row(kUsageMapInlineBitmapOffset + standardMapBitmapBytes(format_), 0);
    row[0] = kUsageMapReference;
    const uint64_t perPage = bitsPerBitmapPage();
    std::vector<uint32_t> added;
    // pageCount is re-read on each pass, so when the appended bitmap pages push the file into a
    // further stretch, that stretch gets a bitmap page too.
    for (uint64_t entry = 0; entry * perPage < pages_.pageCount(); ++entry) {
        if (entry >= referenceEntries(row)) {
            return Status::notSupported(kGlobalMapName + " cannot describe a file of " +
                                        std::to_string(pages_.pageCount()) + " pages");
        }
        // These pages are appended all zero and filled in only after the loop, once `end` counts
        // every appended page.
        JET_ASSIGN(uint32_t number, appendBitmapPage(entry, false));
        storeU32(row, 1 + 4 * entry, number);
        added.push_back(number);
    }
    const uint64_t end = pages_.pageCount();
    for (size_t entry = 0; entry < added.size(); ++entry) {
        JET_ASSIGN(auto* bytes, pages_.modify(added[entry]));
        auto bitmap = std::span<uint8_t>(*bytes).subspan(kUsageBitmapPageHeaderSize);
        const uint64_t base = entry * perPage;
        for (uint64_t bit = 0; bit < perPage; ++bit) {
            const uint64_t page = base + bit;
            // Pages between oldEnd and end are the bitmap pages just appended, and they stay clear
            // as used. Pages inside the old file keep their inline state, and pages past the end
            // are free.
            if (page >= end || (page < oldEnd && wasFree(page))) putBit(bitmap, bit, true);
        }
    }
    return row;
}

// Freeing a page whose stretch has no bitmap page, or lies beyond the row's entries, changes
// nothing, because such pages already count as used. Marking one used adds the missing bitmap page
// or fails.
Status PageAllocator::setReferenceGlobalBit(std::vector<uint8_t>& row, uint32_t page, bool free,
                                            bool& rowChanged) {
    const uint64_t perPage = bitsPerBitmapPage();
    const uint64_t entry = page / perPage;
    if (entry >= referenceEntries(row)) {
        if (free) return Status::ok();  // out of reach, so never handed out
        return Status::notSupported("the database cannot grow beyond " +
                                    std::to_string(referenceEntries(row) * perPage) +
                                    " pages, the most " + kGlobalMapName + " can describe");
    }
    uint32_t number = loadU32(row, 1 + 4 * entry);
    if (number == 0) {
        // A stretch the map keeps no bitmap for counts as used, as Access leaves it.
        if (free) return Status::ok();
        // pastEnd is true so the stretch's pages beyond the file read as free. A page of the same
        // stretch gets its bit cleared by appendBitmapPage itself.
        JET_ASSIGN(number, appendBitmapPage(entry, true));
        storeU32(row, 1 + 4 * static_cast<size_t>(entry), number);
        rowChanged = true;
        // The new bitmap page is used too; it may fall in the next stretch.
        if (number / perPage != entry) {
            // The recursion can add a bitmap page for the next stretch in turn. Each level covers
            // a stretch later than the one before, so the depth is bounded by the row's entries.
            JET_TRY(setReferenceGlobalBit(row, number, false, rowChanged));
        }
    }
    JET_ASSIGN(auto* target, modifyBitmapPage(number, kGlobalMap));
    putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize), page % perPage, free);
    return Status::ok();
}

// Object maps add and drop pages without touching the global map, except that bitmap pages taken
// here come from allocate and so are marked used there.
Status PageAllocator::setInMap(RowId map, uint32_t page, bool member) {
    if (map.isNull()) return Status::ok();  // an object without a map
    JET_ASSIGN(bool done, putBitInPlace(map, page, member));
    if (done) return Status::ok();
    JET_ASSIGN(auto bytes, pages_.read(map.page));
    JET_ASSIGN(auto editor, DataPageEditor::parse(format_, map.page, bytes));
    // A deleted slot is treated like a missing one, so a map is never written into a deleted row.
    if (map.slot >= editor.rowCount() || editor.row(map.slot).flags == kRowDeleted) {
        return Status::corruption(mapName(map) + " does not exist");
    }
    std::vector<uint8_t> row = editor.row(map.slot).bytes;
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption(mapName(map) + " is cut short");
    }
    const uint64_t perPage = bitsPerBitmapPage();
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
            // The new window start is rounded down to a multiple of 8.
            low &= ~7u;
            std::fill(bitmap.begin(), bitmap.end(), uint8_t{0});
            if (high - low < bits) {
                storeU32(row, kUsageMapInlineStartOffset, low);
                for (uint32_t p : members) putBit(bitmap, p - low, true);
            } else {
                // The entry count comes from the row's length before zeroing, and the row keeps
                // that length in the reference form.
                size_t entries = referenceEntries(row);
                std::fill(row.begin(), row.end(), uint8_t{0});
                row[0] = kUsageMapReference;
                for (uint32_t p : members) {
                    uint64_t entry = p / perPage;
                    if (entry >= entries) {
                        return Status::notSupported(mapName(map) + " cannot reach page " +
                                                    std::to_string(p));
                    }
                    uint32_t number = loadU32(row, 1 + 4 * entry);
                    if (number == 0) {
                        // The bitmap page is taken with allocate, which marks it used in the
                        // global map and returns zero bytes, so only the header needs setting.
                        JET_ASSIGN(number, allocate());
                        JET_ASSIGN(auto* fresh, pages_.modify(number));
                        (*fresh)[0] = static_cast<uint8_t>(PageType::UsageBitmap);
                        (*fresh)[1] = 0x01;
                        storeU32(row, 1 + 4 * entry, number);
                    }
                    JET_ASSIGN(auto* target, pages_.modify(number));
                    putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize),
                           p % perPage, true);
                }
            }
        }
    } else if (row[0] == kUsageMapReference) {
        uint64_t entry = page / perPage;
        if (entry >= referenceEntries(row)) {
            if (!member) return Status::ok();
            return Status::notSupported(mapName(map) + " cannot reach page " +
                                        std::to_string(page));
        }
        uint32_t number = loadU32(row, 1 + 4 * entry);
        if (number == 0) {
            if (!member) return Status::ok();
            JET_ASSIGN(number, allocate());
            JET_ASSIGN(auto* fresh, pages_.modify(number));
            (*fresh)[0] = static_cast<uint8_t>(PageType::UsageBitmap);
            (*fresh)[1] = 0x01;
            storeU32(row, 1 + 4 * entry, number);
        }
        JET_ASSIGN(auto* target, modifyBitmapPage(number, map));
        putBit(std::span<uint8_t>(*target).subspan(kUsageBitmapPageHeaderSize), page % perPage,
               member);
        // Only a new bitmap page changes the map's row.
        if (row == editor.row(map.slot).bytes) return Status::ok();
    } else {
        return Status::corruption(mapName(map) + " has an unknown form");
    }
    // The map page may have changed while bitmap pages were allocated: re-read it.
    JET_ASSIGN(auto current, pages_.read(map.page));
    JET_ASSIGN(auto latest, DataPageEditor::parse(format_, map.page, current));
    // The row keeps its length in every branch above, so only its bytes change within the page.
    latest.row(map.slot).bytes = std::move(row);
    JET_ASSIGN(auto built, latest.build());
    return pages_.write(map.page, built);
}

Result<std::optional<uint32_t>> PageAllocator::lastInMap(RowId map) {
    if (map.isNull()) return std::optional<uint32_t>();
    JET_ASSIGN(auto bytes, pages_.read(map.page));
    auto found = DataPageEditor::rowOf(format_, map.page, bytes, map.slot);
    if (!found && found.status().code() == Status::Code::NotFound) {
        return Status::corruption(mapName(map) + " does not exist");
    }
    JET_TRY(found.status());
    std::span<const uint8_t> row = *found;  // valid until a page is read
    if (row.size() < kUsageMapInlineBitmapOffset) {
        return Status::corruption(mapName(map) + " is cut short");
    }
    // An empty file has no last page, so nothing can be found.
    if (pages_.pageCount() == 0) return std::optional<uint32_t>();
    // A map lists no page past the end of the file: search back from there.
    const uint64_t last = pages_.pageCount() - 1;
    if (row[0] == kUsageMapInline) {
        const uint32_t start = loadU32(row, kUsageMapInlineStartOffset);
        // Example: start 8 with a 20-page file gives last 19, and the backward search begins at
        // bit 11.
        if (last < start) return std::optional<uint32_t>();
        std::span<const uint8_t> bitmap(row.data() + kUsageMapInlineBitmapOffset,
                                        row.size() - kUsageMapInlineBitmapOffset);
        auto bit = findSetBitBackward(bitmap, last - start);
        if (!bit) return std::optional<uint32_t>();
        return std::optional<uint32_t>(static_cast<uint32_t>(start + *bit));
    }
    if (row[0] != kUsageMapReference) {
        return Status::corruption(mapName(map) + " has an unknown form");
    }
    // Reading bitmap pages may move the row: keep a copy.
    const std::vector<uint8_t> references(row.begin(), row.end());
    row = references;
    const uint64_t perPage = bitsPerBitmapPage();
    // The loop starts at the stretch of the file's last page. With 32736 bits per page and 40000
    // pages, last / perPage + 1 is 2, so entry 1 is searched from bit 7263 and then entry 0.
    for (size_t entry = std::min<size_t>(referenceEntries(row), last / perPage + 1); entry-- > 0;) {
        const uint32_t number = loadU32(row, 1 + 4 * entry);
        if (number == 0) continue;
        JET_ASSIGN(auto bitmap, bitmapPage(number, map));
        const uint64_t base = entry * perPage;
        auto bit = findSetBitBackward(bitmap, last - base);
        if (bit) return std::optional<uint32_t>(static_cast<uint32_t>(base + *bit));
    }
    return std::optional<uint32_t>();
}

}  // namespace jet
