// One page of an index B-tree: a leaf (type 0x04) holding one entry per
// indexed row, or an intermediate page (0x03) leading to child pages.
//
//   field                              Jet 3       Jet 4      size
//   type 0x03 / 0x04                   0           0          1
//   0x01                               1           1          1
//   free space (page size - end of     2           2          2
//     the last entry)
//   tdef page of the table             4           4          4
//   zero                               -           8          4
//   previous page at this level        8           12         4
//   next page at this level            12          16         4
//   tail: last child (intermediate)    16          20         4
//   shared-prefix length               20 (1 byte) 24 (2)
//   1 on intermediate pages            21          26         1
//   entry-end bitmask                  22-247      27-479
//   entries                            248-2047    480-4095
//
// Bit n of the mask (byte n/8, bit n%8) is set where an entry ends, n counted
// from the start of the entries; the first entry starts at 0. With a shared
// prefix p, every entry but the first leaves out its first p bytes, which
// equal the first entry's.
//
// A leaf entry is key, page of the row (3 bytes, big-endian), row number. An
// intermediate entry is the last entry of a child followed by that child's
// page number (4 bytes, big-endian); the last child has no entry, only the
// tail field. Entries sort by unsigned comparison of the leaf-entry bytes.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/cursor.h"
#include "jet/result.h"
#include "jet/schema.h"

namespace jet {

enum class IndexPageKind : uint8_t { Intermediate = 0x03, Leaf = 0x04 };

struct IndexEntry {
    std::vector<uint8_t> key;
    RowId row;               // the row's header slot
    uint32_t childPage = 0;  // intermediate pages only

    bool operator==(const IndexEntry&) const = default;
};

// An entry whose key lies elsewhere: a whole tree's pages are laid out and
// ordered from these without a copy of any key.
struct IndexEntryView {
    std::span<const uint8_t> key;
    RowId row;
    uint32_t childPage = 0;
};

inline IndexEntryView viewOf(const IndexEntry& entry) {
    return {entry.key, entry.row, entry.childPage};
}

// Access's order of entries: the key bytes, then the row's page and slot,
// compared as one unsigned byte string (a key that is a prefix of another
// key therefore compares its page bytes against the other's key bytes).
std::strong_ordering compareIndexEntries(const IndexEntryView& a, const IndexEntryView& b);
inline std::strong_ordering compareIndexEntries(const IndexEntry& a, const IndexEntry& b) {
    return compareIndexEntries(viewOf(a), viewOf(b));
}

// What a page holds besides its entries.
struct IndexPageFrame {
    IndexPageKind kind = IndexPageKind::Leaf;
    uint32_t tdefPage = 0;
    uint32_t prevPage = 0;
    uint32_t nextPage = 0;
    uint32_t tailPage = 0;  // intermediate pages: the last child
};

struct IndexPage : IndexPageFrame {
    std::vector<IndexEntry> entries;
};

// Bytes available to entries on one page: 1800 (Jet 3) / 3616 (Jet 4).
size_t indexEntrySpace(JetVersion version);

// Bytes one entry takes on a page of this kind, stored without prefix.
size_t indexEntrySize(IndexPageKind kind, const IndexEntryView& entry);
inline size_t indexEntrySize(IndexPageKind kind, const IndexEntry& entry) {
    return indexEntrySize(kind, viewOf(entry));
}

// Reads an index page. Anything that contradicts the layout (a wrong type or
// size, an entry outside the page, an impossible prefix) is Corruption naming
// the page; nothing read from the page is trusted.
Result<IndexPage> parseIndexPage(JetVersion version, uint32_t pageNumber,
                                 std::span<const uint8_t> page);

// How a built page stores its entries: each one whole, or every entry but
// the first without the bytes all entries share (as Access writes them).
enum class IndexPrefix { None, Shared };

// Writes a page; unused bytes are zero. Fails (InvalidArgument) when the
// entries do not fit or a row's page does not fit the 3 bytes an entry has
// for it.
Result<std::vector<uint8_t>> buildIndexPage(JetVersion version, const IndexPage& page,
                                            IndexPrefix prefix = IndexPrefix::None);
Result<std::vector<uint8_t>> buildIndexPage(JetVersion version, const IndexPageFrame& frame,
                                            std::span<const IndexEntryView> entries,
                                            IndexPrefix prefix = IndexPrefix::None);

// Bytes the entries take on a page built with `prefix`; a page holds them
// when this is at most indexEntrySpace().
size_t indexPageEntryBytes(JetVersion version, IndexPageKind kind,
                           std::span<const IndexEntry> entries, IndexPrefix prefix);

}  // namespace jet
