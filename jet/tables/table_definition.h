// A table definition as stored: the public TableDef plus the storage facts
// that reading and writing need (its page maps, the long-value maps of its
// memo/OLE columns, the real indexes).
//
// The definition is one byte stream over a chain of type-0x02 pages: the first
// page whole, then bytes 8.. of each continuation page. The u32 at offset 8 is
// its length, counted from the first page's byte 0 to the closing FF FF.
//
//   header (offsets in Format: tdef*)   row count, AutoNumber, counts, map RowRefs
//   A  real-index counters               real count x 8 (Jet 3) / 12 (Jet 4)
//   B  column descriptors                column count x 18 / 25
//   C  column names                      u8 / u16 byte length + text
//   D  real-index definitions            real count x 39 / 52
//   E  logical-index definitions         logical count x 20 / 28
//   F  logical-index names
//   G  long-value maps                   { u16 column number, RowId owned, RowId free }
//                                        ..., u16 0xFFFF
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/pages/format.h"
#include "jet/pages/page_cache.h"
#include "jet/result.h"
#include "jet/schema.h"
#include "jet/tables/long_value.h"

namespace jet {

// The LVAL pages of one memo/OLE column.
struct LongValueMaps {
    uint16_t columnNumber = 0;
    RowId ownedPages;
    RowId freePages;
};

// A B-tree that holds index entries; one or more logical indexes use it.
struct RealIndex {
    std::vector<IndexColumn> columns;
    RowId usageMap;
    uint32_t rootPage = 0;
    uint8_t flags = 0;
};

inline constexpr uint8_t kTableTypeUser = 0x4E;    // 'N'
inline constexpr uint8_t kTableTypeSystem = 0x53;  // 'S'

struct TableDefinition {
    TableDef def;
    uint8_t tableType = kTableTypeUser;
    RowId ownedPages;  // the table's data pages
    RowId freePages;   // data pages with room for new rows
    std::vector<LongValueMaps> longValueMaps;
    std::vector<RealIndex> realIndexes;
    std::vector<uint32_t> pages;  // the definition's page chain, first page first
};

// Reads the definition that starts on `firstPage`. Names are decoded with the
// database's code page (Jet 3). Every count, length and link is checked
// against the definition's bytes; a damaged definition is Corruption.
Result<TableDefinition> readTableDefinition(PageCache& cache, const Format& format,
                                            uint32_t firstPage, uint16_t codePage);

}  // namespace jet
