/*
 * Reads a table definition from its chain of pages and turns it into a TableDefinition.
 * readTableDefinition has readDefinitionBytes join the chain into one buffer, checking page types,
 * the stated length and loops in the chain. parseDefinition then walks that buffer with a
 * ByteReader in stored order: header fields, real-index counters, column descriptors, column
 * names, real indexes, logical indexes and their names, then the optional list of long-value maps.
 * Every count is checked against the bytes left before anything is reserved, and every run of
 * reads is checked for overrun. Damage becomes a Corruption status naming the definition's first
 * page, not a huge allocation or an out-of-range read.
 */
#include "jet/tables/table_definition.h"

#include <algorithm>
#include <unordered_set>

#include "jet/codec/text_codec.h"
#include "jet/util/byte_order.h"
#include "jet/util/byte_reader.h"

namespace jet {
namespace {

// A real-index definition has room for this many columns, each a 3-byte slot (u16 column number,
// u8 order). Slots holding kUnusedIndexColumn are skipped, so an index with two columns yields two
// IndexColumns, not ten.
constexpr size_t kIndexColumnSlots = 10;
constexpr uint16_t kUnusedIndexColumn = 0xFFFF;
// Marks the end of the long-value map list. It is read in the same u16 position as a column
// number.
constexpr uint16_t kEndOfLongValueMaps = 0xFFFF;
// Only this order byte reads as ascending; any other value gives a descending IndexColumn.
constexpr uint8_t kIndexColumnAscending = 0x01;
// Jet allows 255 columns and 32 indexes a table: their definition takes well
// under 100 KB. Anything longer is damage, and is not worth allocating for.
constexpr uint64_t kLongestDefinition = 1 << 20;

// Every parse failure is Corruption; readTableDefinition adds which definition it was.
Status damaged(const std::string& what) {
    return Status::corruption(what);
}

// Concatenates the definition's page chain up to its stated length.
Result<std::vector<uint8_t>> readDefinitionBytes(PageCache& cache, const Format& format,
                                                 uint32_t firstPage, std::vector<uint32_t>& pages) {
    // The first page is fetched and checked before its length field is trusted.
    JET_ASSIGN(PageRef first, cache.page(firstPage));
    if (first->type() != static_cast<uint8_t>(PageType::TableDefinition)) {
        return damaged("page " + std::to_string(firstPage) +
                       " is not a table definition page (type " + std::to_string(first->type()) +
                       ")");
    }
    // The length is counted from the first page's byte 0, so the first page's own header is part
    // of it.
    uint32_t length = loadU32(first->bytes(), Format::kTdefLengthOffset);
    // A definition can be no longer than the whole file, nor than kLongestDefinition. With
    // 4096-byte pages and a 100-page file that is 409600 bytes, below the 1 MiB cap.
    uint64_t longest = std::min(uint64_t{cache.pageCount()} * format.pageSize, kLongestDefinition);
    // A length shorter than the fixed header would leave no room for the header fields
    // parseDefinition loads by offset.
    if (length < format.tdefVariablePartOffset || length > longest) {
        return damaged("the definition's length " + std::to_string(length) + " is impossible");
    }

    // The first page is copied whole, header included, so the tdef* offsets in Format index this
    // buffer directly.
    std::vector<uint8_t> bytes(first->bytes().begin(), first->bytes().end());
    // The chain is rebuilt from scratch; readTableDefinition stores it as TableDefinition::pages.
    pages.assign(1, firstPage);
    // Records each page taken, so a chain that comes back to a page is reported rather than its
    // bytes being appended again.
    std::unordered_set<uint32_t> seen{firstPage};
    uint32_t next = loadU32(first->bytes(), Format::kTdefNextPageOffset);
    // Stops as soon as the stated length is reached, even when the last page still names a next
    // page.
    while (bytes.size() < length) {
        // A next link of 0 ends the chain. Reaching it before the stated length means the
        // definition is cut short.
        if (next == 0) {
            return damaged("the definition ends after " + std::to_string(pages.size()) +
                           " pages, short of its length " + std::to_string(length));
        }
        if (!seen.insert(next).second) {
            return damaged("the definition's page chain loops back to page " +
                           std::to_string(next));
        }
        JET_ASSIGN(PageRef page, cache.page(next));
        if (page->type() != static_cast<uint8_t>(PageType::TableDefinition)) {
            return damaged("continuation page " + std::to_string(next) +
                           " is not a table definition page (type " + std::to_string(page->type()) +
                           ")");
        }
        // Continuation pages add only the bytes after their own page header.
        auto rest = page->bytes().subspan(Format::kTdefPageHeaderSize);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        pages.push_back(next);
        next = loadU32(page->bytes(), Format::kTdefNextPageOffset);
    }
    // Drops the tail of the last page that lies beyond the definition.
    bytes.resize(length);
    return bytes;
}

// Jet 3 names are in the database's code page; Jet 4 names use the Jet 4 text encoding, and
// codePage is ignored.
std::string decodeName(const Format& format, std::span<const uint8_t> bytes, uint16_t codePage) {
    return format.version == JetVersion::Jet3 ? decodeCodePage(bytes, codePage)
                                              : decodeJet4Text(bytes);
}

std::string readName(ByteReader& reader, const Format& format, uint16_t codePage) {
    // The length prefix is one or two bytes depending on the format. A short read at the end is
    // not checked here; callers test reader.overrun() once after all the names.
    size_t length = format.nameLengthSize == 1 ? reader.u8() : reader.u16();
    return decodeName(format, reader.bytes(length), codePage);
}

// A count read from the header is believable only if its entries fit the bytes left.
bool countFits(uint64_t count, size_t entrySize, const ByteReader& reader, size_t total) {
    // The subtraction is clamped to 0 when the reader is already past the end. The product stays
    // in 64 bits, so a count of up to 2^32 cannot wrap. Example: 40 columns of 25 bytes need 1000
    // bytes left.
    return count * entrySize <= total - std::min(total, reader.position());
}

// Reads one fixed-size column descriptor. An offset of 0 in Format means the field does not exist
// in this version, and the Column keeps its default.
Column parseColumn(std::span<const uint8_t> d, const Format& format) {
    Column column;
    column.type = static_cast<ColumnType>(loadU8(d, 0));
    column.number = loadU16(d, format.columnNumberOffset);
    column.varIndex = loadU16(d, format.columnVarIndexOffset);
    column.flags = loadU8(d, format.columnFlagsOffset);
    if (format.columnExtraFlagsOffset != 0)
        column.extraFlags = loadU8(d, format.columnExtraFlagsOffset);
    column.fixedOffset = loadU16(d, format.columnFixedOffsetOffset);
    column.length = loadU16(d, format.columnLengthOffset);
    // A Numeric column keeps precision and scale where other types keep sort order, code page and
    // sort version.
    if (column.type == ColumnType::Numeric) {
        column.precision = loadU8(d, format.columnPrecisionOffset);
        column.scale = loadU8(d, format.columnScaleOffset);
    } else {
        column.sortOrder = loadU16(d, format.columnSortOrderOffset);
        if (format.columnCodePageOffset != 0)
            column.codePage = loadU16(d, format.columnCodePageOffset);
        if (format.columnSortVersionOffset != 0)
            column.sortVersion = loadU8(d, format.columnSortVersionOffset);
    }
    return column;
}

// Decodes one real-index definition; the columns keep slot order, with unused slots left out.
RealIndex parseRealIndex(std::span<const uint8_t> d, const Format& format) {
    RealIndex index;
    for (size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
        // Each slot is 3 bytes: the u16 column number, then the order byte at +2.
        size_t at = format.realIndexColumnsOffset + slot * 3;
        uint16_t number = loadU16(d, at);
        if (number == kUnusedIndexColumn) continue;
        index.columns.push_back({number, loadU8(d, at + 2) == kIndexColumnAscending});
    }
    index.usageMap = RowId::fromU32(loadU32(d, format.realIndexUsageMapOffset));
    index.rootPage = loadU32(d, format.realIndexRootPageOffset);
    index.flags = loadU8(d, format.realIndexFlagsOffset);
    return index;
}

// Parses the joined bytes. Sections must be read in this exact order, because each one starts
// where the ByteReader left the previous one.
Result<TableDefinition> parseDefinition(std::span<const uint8_t> bytes, const Format& format,
                                        uint16_t codePage) {
    TableDefinition table;
    TableDef& def = table.def;
    // Header fields are read at fixed offsets. readDefinitionBytes guaranteed at least
    // tdefVariablePartOffset bytes for these loads.
    def.rowCount = loadU32(bytes, format.tdefRowCountOffset);
    def.lastAutoNumber = loadU32(bytes, format.tdefAutoNumberOffset);
    table.tableType = loadU8(bytes, format.tdefTableTypeOffset);
    def.maxColumns = loadU16(bytes, format.tdefMaxColumnsOffset);
    def.varColumnSlots = loadU16(bytes, format.tdefVarColumnsOffset);
    uint32_t columnCount = loadU16(bytes, format.tdefColumnCountOffset);
    uint32_t logicalCount = loadU32(bytes, format.tdefLogicalIndexCountOffset);
    uint32_t realCount = loadU32(bytes, format.tdefRealIndexCountOffset);
    table.ownedPages = RowId::fromU32(loadU32(bytes, format.tdefOwnedMapOffset));
    table.freePages = RowId::fromU32(loadU32(bytes, format.tdefFreeMapOffset));

    // The variable part starts after the header; everything from here on goes through the reader.
    ByteReader reader(bytes, format.tdefVariablePartOffset);
    const size_t total = bytes.size();
    // Real indexes take room twice, a counter in section A and a definition in section D, so both
    // sizes are checked together before either is read.
    if (!countFits(realCount, format.realIndexCounterSize + format.realIndexDefSize, reader,
                   total)) {
        return damaged("the definition claims " + std::to_string(realCount) +
                       " indexes, more than its bytes hold");
    }
    // The counters are not kept, only stepped over.
    reader.skip(size_t{realCount} * format.realIndexCounterSize);

    if (!countFits(columnCount, format.columnDescriptorSize, reader, total)) {
        return damaged("the definition claims " + std::to_string(columnCount) +
                       " columns, more than its bytes hold");
    }
    // Reserved only after countFits, so a damaged count cannot trigger a huge allocation.
    def.columns.reserve(columnCount);
    for (uint32_t i = 0; i < columnCount; ++i) {
        auto d = reader.bytes(format.columnDescriptorSize);
        // reader.bytes returns a shorter span at the end of the buffer, which shows the
        // descriptors ran out.
        if (d.size() != format.columnDescriptorSize) {
            return damaged("the column descriptors run past the definition's end");
        }
        def.columns.push_back(parseColumn(d, format));
    }
    // Names follow all the descriptors and come in the same order. Overrun is checked once, after
    // the whole loop.
    for (Column& column : def.columns) column.name = readName(reader, format, codePage);
    if (reader.overrun()) return damaged("the column names run past the definition's end");

    // realCount was already bounded by the check before section A.
    table.realIndexes.reserve(realCount);
    for (uint32_t i = 0; i < realCount; ++i) {
        auto d = reader.bytes(format.realIndexDefSize);
        if (d.size() != format.realIndexDefSize)
            return damaged("the index definitions run past the definition's end");
        table.realIndexes.push_back(parseRealIndex(d, format));
    }

    if (!countFits(logicalCount, format.logicalIndexDefSize, reader, total)) {
        return damaged("the definition claims " + std::to_string(logicalCount) +
                       " logical indexes, more than its bytes hold");
    }
    def.indexes.reserve(logicalCount);
    for (uint32_t i = 0; i < logicalCount; ++i) {
        auto d = reader.bytes(format.logicalIndexDefSize);
        if (d.size() != format.logicalIndexDefSize) {
            return damaged("the logical index definitions run past the definition's end");
        }
        Index index;
        index.logicalNumber = loadU32(d, format.logicalIndexNumberOffset);
        index.realNumber = loadU32(d, format.logicalIndexRealNumberOffset);
        index.indexType = loadU8(d, format.logicalIndexTypeOffset);
        // Checked before indexing realIndexes, which holds exactly realCount entries.
        if (index.realNumber >= realCount) {
            return damaged("logical index " + std::to_string(i) + " refers to real index " +
                           std::to_string(index.realNumber) + " of " + std::to_string(realCount));
        }
        // Several logical indexes may share one real index; each gets its own copy of that index's
        // columns, flags and root page.
        const RealIndex& real = table.realIndexes[index.realNumber];
        index.columns = real.columns;
        index.flags = real.flags;
        index.rootPage = real.rootPage;
        def.indexes.push_back(std::move(index));
    }
    for (Index& index : def.indexes) index.name = readName(reader, format, codePage);
    if (reader.overrun()) return damaged("the index names run past the definition's end");

    // Definitions written without long-value maps end right here.
    if (reader.position() < total) {
        // Each entry is a u16 column number then two u32 RowIds, 10 bytes in all. Running out
        // before the 0xFFFF marker is damage.
        while (true) {
            uint16_t number = reader.u16();
            if (reader.overrun()) {
                return damaged("the list of long-value maps has no end marker");
            }
            if (number == kEndOfLongValueMaps) break;
            LongValueMaps maps;
            maps.columnNumber = number;
            maps.ownedPages = RowId::fromU32(reader.u32());
            maps.freePages = RowId::fromU32(reader.u32());
            if (reader.overrun())
                return damaged("the long-value maps run past the definition's end");
            table.longValueMaps.push_back(maps);
        }
    }

    // Each fixed column's bytes must fit inside one page. The sum is done in 32 bits, so 0xFFFF +
    // 0xFFFF is compared as 131070. Booleans are skipped: their value lives in the null mask, so
    // their offset and length place nothing.
    for (const Column& column : def.columns) {
        if (column.isFixed() && column.type != ColumnType::Boolean &&
            uint32_t{column.fixedOffset} + column.length > format.pageSize) {
            return damaged("column \"" + column.name + "\" lies outside any row");
        }
    }
    // Rows and the schema list columns by number; descriptors may come in another order.
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    // Equal column numbers keep their stored order under stable_sort.
    return table;
}

}  // namespace

// Failures from either stage get the same context, naming the first page.
Result<TableDefinition> readTableDefinition(PageCache& cache, const Format& format,
                                            uint32_t firstPage, uint16_t codePage) {
    std::vector<uint32_t> pages;
    auto bytes = readDefinitionBytes(cache, format, firstPage, pages);
    std::string where = "table definition on page " + std::to_string(firstPage);
    if (!bytes) return bytes.status().withContext(where);
    auto table = parseDefinition(*bytes, format, codePage);
    if (!table) return table.status().withContext(where);
    // parseDefinition does not know which page it came from; the page number is filled in here.
    table->def.tdefPage = firstPage;
    table->pages = std::move(pages);
    return table;
}

}  // namespace jet
