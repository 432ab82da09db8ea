/*
 * Reads and writes the leaf and intermediate index pages of a Jet 3 or Jet 4 database, in the byte
 * layout of the version's Layout. An entry is its key, a 3-byte big-endian data page and a row
 * byte, and on intermediate pages a 4-byte big-endian child page; entries lie back to back after
 * the header, each one's end marked by a bit in the mask. With IndexPrefix::Shared, every entry
 * after the first omits the bytes all entries share, and parseIndexPage restores them from the
 * first entry. compareIndexEntries gives the order of entries, and indexPageEntryBytes the space a
 * set of entries takes in buildIndexPage.
 */
#include "jet/indexes/index_page.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace jet {
namespace {

// Byte offsets of the header fields; the end-of-entry mask runs from maskOffset up to
// entriesOffset, and entries fill from entriesOffset to pageSize.
struct Layout {
    size_t pageSize;
    size_t prevOffset;
    size_t nextOffset;
    size_t tailOffset;
    size_t prefixOffset;
    size_t prefixSize;
    size_t intermediateFlagOffset;
    size_t maskOffset;
    size_t entriesOffset;
};

// Jet 3 leaves 1800 entry bytes and a 226-byte mask of 1808 bits; Jet 4 leaves 3616 bytes and a
// 453-byte mask of 3624 bits, so every end offset up to the full space has a bit.
constexpr Layout kJet3 = {2048, 8, 12, 16, 20, 1, 21, 22, 248};
constexpr Layout kJet4 = {4096, 12, 16, 20, 24, 2, 26, 27, 480};

const Layout& layoutOf(JetVersion version) {
    return version == JetVersion::Jet3 ? kJet3 : kJet4;
}

constexpr size_t kRowRefSize = 4;    // page (3 bytes) + row
constexpr size_t kChildRefSize = 4;  // child page
// A row's page is stored in three bytes, so it cannot exceed 0xFFFFFF.
constexpr uint32_t kMaxRowPage = 0xFFFFFF;

uint32_t readLe32(std::span<const uint8_t> p, size_t at) {
    return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
           uint32_t{p[at + 3]} << 24;
}

void writeLe32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Status corrupt(uint32_t pageNumber, const std::string& what) {
    return Status::corruption("index page " + std::to_string(pageNumber) + ": " + what);
}

// The byte at position i of an entry's leaf bytes (key, page BE, row).
uint8_t leafByte(const IndexEntryView& e, size_t i) {
    // Positions past the key give the row reference: the page's three bytes high first, then the
    // slot. Only positions below the key size plus four are meaningful.
    if (i < e.key.size()) return e.key[i];
    switch (i - e.key.size()) {
        case 0:
            return static_cast<uint8_t>(e.row.page >> 16);
        case 1:
            return static_cast<uint8_t>(e.row.page >> 8);
        case 2:
            return static_cast<uint8_t>(e.row.page);
        default:
            return e.row.slot;
    }
}

Result<IndexEntry> decodeEntry(IndexPageKind kind, uint32_t pageNumber,
                               std::span<const uint8_t> bytes) {
    // Leaf entries end in a 4-byte row reference, intermediate ones in 8 bytes including the child
    // page; an entry must hold at least one key byte beyond that.
    const size_t tail = kRowRefSize + (kind == IndexPageKind::Intermediate ? kChildRefSize : 0);
    if (bytes.size() <= tail) {
        return corrupt(pageNumber, "an entry of " + std::to_string(bytes.size()) +
                                       " bytes is too short to hold a key");
    }
    IndexEntry e;
    const size_t keySize = bytes.size() - tail;
    e.key.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keySize));
    const auto* ref = bytes.data() + keySize;
    e.row.page = uint32_t{ref[0]} << 16 | uint32_t{ref[1]} << 8 | uint32_t{ref[2]};
    e.row.slot = ref[3];
    if (kind == IndexPageKind::Intermediate) {
        const auto* child = ref + kRowRefSize;
        e.childPage = uint32_t{child[0]} << 24 | uint32_t{child[1]} << 16 |
                      uint32_t{child[2]} << 8 | uint32_t{child[3]};
    }
    return e;
}

// The bytes of an entry as a page holds it: leaf bytes, then on
// intermediate pages the child (big-endian).
uint8_t storedByte(IndexPageKind kind, const IndexEntryView& e, size_t i) {
    // Beyond the leaf bytes of an intermediate entry come the child's four bytes, shifted out by
    // 24, 16, 8, then 0.
    const size_t leafSize = e.key.size() + kRowRefSize;
    if (kind == IndexPageKind::Leaf || i < leafSize) return leafByte(e, i);
    return static_cast<uint8_t>(e.childPage >> (24 - 8 * (i - leafSize)));
}

// The longest prefix every entry shares, short enough that every entry keeps
// at least one byte of its own and the header field can hold it.
size_t sharedPrefix(JetVersion version, IndexPageKind kind,
                    std::span<const IndexEntryView> entries) {
    // With fewer than two entries there is nothing shared to save.
    if (entries.size() < 2) return 0;
    // The header field is one byte on Jet 3 and two on Jet 4.
    size_t limit = layoutOf(version).prefixSize == 1 ? 0xFF : 0xFFFF;
    // Entries of 6 and 9 bytes give a limit of 5, so the shorter entry still stores one byte of
    // its own.
    for (const IndexEntryView& e : entries) limit = std::min(limit, indexEntrySize(kind, e) - 1);
    const IndexEntryView& first = entries.front();
    size_t shared = 0;
    // Grows the prefix while every entry has the first entry's byte at that position.
    while (shared < limit) {
        const uint8_t byte = storedByte(kind, first, shared);
        bool same = true;
        for (const IndexEntryView& e : entries.subspan(1)) {
            if (storedByte(kind, e, shared) != byte) {
                same = false;
                break;
            }
        }
        if (!same) break;
        ++shared;
    }
    return shared;
}

// Writes the stored bytes of `e` from its byte `skip` on: the key where it
// lies, then the row reference and, on intermediate pages, the child.
void storeEntry(IndexPageKind kind, const IndexEntryView& e, size_t skip, uint8_t* at) {
    // With a prefix to skip, the bytes go one by one through storedByte; without, the key is
    // copied whole and the reference written directly, giving the same bytes.
    if (skip > 0) {
        const size_t size = indexEntrySize(kind, e);
        for (size_t i = skip; i < size; ++i) *at++ = storedByte(kind, e, i);
        return;
    }
    at = std::copy(e.key.begin(), e.key.end(), at);
    *at++ = static_cast<uint8_t>(e.row.page >> 16);
    *at++ = static_cast<uint8_t>(e.row.page >> 8);
    *at++ = static_cast<uint8_t>(e.row.page);
    *at++ = e.row.slot;
    if (kind == IndexPageKind::Intermediate) {
        for (int shift = 24; shift >= 0; shift -= 8)
            *at++ = static_cast<uint8_t>(e.childPage >> shift);
    }
}

std::vector<IndexEntryView> viewsOf(std::span<const IndexEntry> entries) {
    std::vector<IndexEntryView> views;
    views.reserve(entries.size());
    for (const IndexEntry& e : entries) views.push_back(viewOf(e));
    return views;
}

}  // namespace

size_t indexPageEntryBytes(JetVersion version, IndexPageKind kind,
                           std::span<const IndexEntry> entries, IndexPrefix prefix) {
    size_t total = 0;
    for (const IndexEntry& e : entries) total += indexEntrySize(kind, e);
    if (prefix == IndexPrefix::None || entries.empty()) return total;
    // Every entry but the first drops the shared bytes: three 10-byte entries sharing 4 take 30 -
    // 4 * 2 = 22 bytes, as buildIndexPage lays them out.
    return total - sharedPrefix(version, kind, viewsOf(entries)) * (entries.size() - 1);
}

// Orders entries as their leaf bytes (key, then row reference) compare as unsigned bytes, a
// shorter run of equal bytes first; the child page takes no part.
std::strong_ordering compareIndexEntries(const IndexEntryView& a, const IndexEntryView& b) {
    const size_t sizeA = a.key.size() + kRowRefSize;
    const size_t sizeB = b.key.size() + kRowRefSize;
    const size_t common = std::min(sizeA, sizeB);
    // The keys' common length compares as memory; what follows byte by byte.
    const size_t keys = std::min(a.key.size(), b.key.size());
    if (keys > 0) {
        if (const int order = std::memcmp(a.key.data(), b.key.data(), keys); order != 0) {
            return order <=> 0;
        }
    }
    // With equal keys the references are packed as (page & FFFFFF) << 8 | slot: page 1 slot 5
    // gives 0x105 and page 2 slot 0 gives 0x200, so the first sorts lower.
    if (a.key.size() == b.key.size()) {
        // Keys of one length, as a number's always are: the row references
        // line up, and their four bytes (page high byte first, then row)
        // compare as one number.
        const auto reference = [](RowId row) {
            return (row.page & kMaxRowPage) << 8 | uint32_t{row.slot};
        };
        return reference(a.row) <=> reference(b.row);
    }
    // For keys of different lengths, the longer key's remaining bytes are compared with the
    // shorter one's row reference; if all of them agree, the shorter entry sorts first.
    for (size_t i = keys; i < common; ++i) {
        uint8_t x = leafByte(a, i);
        uint8_t y = leafByte(b, i);
        if (x != y) return x <=> y;
    }
    return sizeA <=> sizeB;
}

// 2048 - 248 = 1800 bytes on Jet 3, 4096 - 480 = 3616 on Jet 4.
size_t indexEntrySpace(JetVersion version) {
    const Layout& l = layoutOf(version);
    return l.pageSize - l.entriesOffset;
}

size_t indexEntrySize(IndexPageKind kind, const IndexEntryView& entry) {
    return entry.key.size() + kRowRefSize +
           (kind == IndexPageKind::Intermediate ? kChildRefSize : 0);
}

Result<IndexPage> parseIndexPage(JetVersion version, uint32_t pageNumber,
                                 std::span<const uint8_t> page) {
    const Layout& l = layoutOf(version);
    if (page.size() != l.pageSize) {
        return corrupt(pageNumber, "expected " + std::to_string(l.pageSize) + " bytes, got " +
                                       std::to_string(page.size()));
    }
    IndexPage result;
    // Byte 0 names the kind; any other type byte is not an index page.
    if (page[0] == static_cast<uint8_t>(IndexPageKind::Leaf)) {
        result.kind = IndexPageKind::Leaf;
    } else if (page[0] == static_cast<uint8_t>(IndexPageKind::Intermediate)) {
        result.kind = IndexPageKind::Intermediate;
    } else {
        return corrupt(pageNumber, "page type " + std::to_string(page[0]) +
                                       " where an index page was expected");
    }
    // The table definition's page sits at byte 4 in both layouts.
    result.tdefPage = readLe32(page, 4);
    result.prevPage = readLe32(page, l.prevOffset);
    result.nextPage = readLe32(page, l.nextOffset);
    if (result.kind == IndexPageKind::Intermediate) result.tailPage = readLe32(page, l.tailOffset);
    // The shared-prefix length is one byte on Jet 3 and two little-endian bytes on Jet 4.
    size_t prefix = page[l.prefixOffset];
    if (l.prefixSize == 2) prefix |= size_t{page[l.prefixOffset + 1]} << 8;

    const size_t space = l.pageSize - l.entriesOffset;
    const auto entries = page.subspan(l.entriesOffset);
    std::vector<uint8_t> first;
    size_t start = 0;
    // A set bit n of the mask marks an entry ending at byte n of the entry area, and the next
    // entry starts there: bits 10 and 17 give entries at [0,10) and [10,17). Bits are read low to
    // high within each mask byte.
    for (size_t maskByte = l.maskOffset; maskByte < l.entriesOffset; ++maskByte) {
        const uint8_t bits = page[maskByte];
        if (bits == 0) continue;
        for (size_t bit = 0; bit < 8; ++bit) {
            if (!(bits >> bit & 1u)) continue;
            const size_t end = (maskByte - l.maskOffset) * 8 + bit;
            if (end > space) return corrupt(pageNumber, "an entry ends beyond the page");
            // An end at or before the previous one would give an empty or backwards entry.
            if (end <= start) return corrupt(pageNumber, "an entry of no bytes");
            auto stored = entries.subspan(start, end - start);
            std::vector<uint8_t> full;
            // The first entry is stored whole, and end > start makes it non-empty; each later one
            // lacks the first `prefix` bytes, which are taken back from the first entry.
            if (first.empty()) {
                if (prefix > stored.size()) {
                    return corrupt(pageNumber, "shared prefix of " + std::to_string(prefix) +
                                                   " bytes is longer than the first entry");
                }
                first.assign(stored.begin(), stored.end());
                full = first;
            } else {
                full.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(prefix));
                full.insert(full.end(), stored.begin(), stored.end());
            }
            JET_ASSIGN(IndexEntry e, decodeEntry(result.kind, pageNumber, full));
            result.entries.push_back(std::move(e));
            start = end;
        }
    }
    return result;
}

Result<std::vector<uint8_t>> buildIndexPage(JetVersion version, const IndexPage& page,
                                            IndexPrefix prefix) {
    return buildIndexPage(version, page, viewsOf(page.entries), prefix);
}

Result<std::vector<uint8_t>> buildIndexPage(JetVersion version, const IndexPageFrame& frame,
                                            std::span<const IndexEntryView> entries,
                                            IndexPrefix prefix) {
    const Layout& l = layoutOf(version);
    // The prefix is computed once from all the entries, so the same entries must be the ones
    // written below.
    const size_t shared =
        prefix == IndexPrefix::Shared ? sharedPrefix(version, frame.kind, entries) : 0;
    const size_t space = l.pageSize - l.entriesOffset;
    std::vector<uint8_t> out(l.pageSize, 0);
    out[0] = static_cast<uint8_t>(frame.kind);
    out[1] = 0x01;
    writeLe32(out, 4, frame.tdefPage);
    writeLe32(out, l.prevOffset, frame.prevPage);
    writeLe32(out, l.nextOffset, frame.nextPage);
    if (frame.kind == IndexPageKind::Intermediate) {
        writeLe32(out, l.tailOffset, frame.tailPage);
        out[l.intermediateFlagOffset] = 1;
    }
    // The prefix length is written little-endian, in one byte on Jet 3 and two on Jet 4; with
    // IndexPrefix::None it is 0.
    out[l.prefixOffset] = static_cast<uint8_t>(shared);
    if (l.prefixSize == 2) out[l.prefixOffset + 1] = static_cast<uint8_t>(shared >> 8);
    size_t pos = 0;
    for (const IndexEntryView& e : entries) {
        // Checked here because storeEntry writes only the low three bytes of the page.
        if (e.row.page > kMaxRowPage) {
            return Status::invalidArgument("index entry points at page " +
                                           std::to_string(e.row.page) +
                                           ", beyond what an entry can hold");
        }
        // Only the first entry is stored whole.
        const size_t skip = pos == 0 ? 0 : shared;
        const size_t size = indexEntrySize(frame.kind, e) - skip;
        // pos never exceeds space, so space - pos cannot wrap.
        if (size > space - pos) {
            return Status::invalidArgument("index entries take more than the " +
                                           std::to_string(space) + " bytes a page holds");
        }
        storeEntry(frame.kind, e, skip, out.data() + l.entriesOffset + pos);
        pos += size;
        // Marks the new end offset: an end at byte 17 sets bit 1 of mask byte 2.
        out[l.maskOffset + pos / 8] =
            static_cast<uint8_t>(out[l.maskOffset + pos / 8] | 1u << (pos % 8));
    }
    // The free bytes after the entries go little-endian into bytes 2 and 3.
    const size_t freeSpace = l.pageSize - (l.entriesOffset + pos);
    out[2] = static_cast<uint8_t>(freeSpace);
    out[3] = static_cast<uint8_t>(freeSpace >> 8);
    return out;
}

}  // namespace jet
