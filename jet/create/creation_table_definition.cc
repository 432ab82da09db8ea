/*
 * Writes a table definition as one byte stream and cuts that stream into tdef pages.
 * serializeTableDefinition first reserves a zeroed header block and fills its fields at the
 * offsets Format gives. It then appends the index counters, column descriptors, column names, real
 * and logical index definitions, index names and long-value map entries, and finally patches the
 * total length into the header. StreamWriter is the shared little-endian buffer that every writer
 * appends to. tableDefinitionPageCount and splitTableDefinition must agree on the page layout: the
 * first page takes the start of the stream whole, and each later page holds its own header
 * followed by the next chunk.
 */
#include "jet/create/creation_table_definition.h"

#include <algorithm>
#include <string>

#include "jet/codec/text_codec.h"
#include "jet/util/byte_order.h"

namespace jet {
namespace {

// Constants Access writes in every definition (Jet 4).
constexpr uint32_t kJet4Marker = 0x0659;
constexpr uint32_t kJet4RealIndexMarker = 0x0783;
constexpr uint16_t kUnusedIndexColumn = 0xFFFF;
constexpr size_t kIndexColumnSlots = 10;
// Access writes 04 in both cascade bytes of indexes that are no foreign key.
constexpr uint8_t kNoCascade = 0x04;

// Little-endian writer: u16 and u32 always emit the low byte first. For example, u32(0x0659)
// appends 59 06 00 00.
class StreamWriter {
  public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void append(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // A block of fixed size whose fields are placed by offset.
    std::span<uint8_t> block(size_t size) {
        const size_t at = bytes_.size();
        zeros(size);
        // The span points into bytes_, so it stays valid only until the next write. Growing the
        // vector may move its storage, which is why each caller fills its block before appending
        // anything else.
        return std::span<uint8_t>(bytes_).subspan(at, size);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Jet 3 names are code-page bytes after a one-byte length, so they are capped at 255 bytes. Jet 4
// names are encoded text after a two-byte length. An encoding failure is returned unchanged, and
// the caller adds the table and column context.
Status writeName(const Format& format, StreamWriter& out, const std::string& name,
                 uint16_t codePage) {
    if (format.version == JetVersion::Jet3) {
        JET_ASSIGN(auto bytes, encodeCodePage(name, codePage));
        if (bytes.size() > 255)
            return Status::invalidArgument("the name \"" + name + "\" is too long");
        out.u8(static_cast<uint8_t>(bytes.size()));
        out.append(bytes);
        return Status::ok();
    }
    JET_ASSIGN(auto bytes, encodeJet4Text(name, false));
    if (bytes.size() > 0xFFFF)
        return Status::invalidArgument("the name \"" + name + "\" is too long");
    out.u16(static_cast<uint16_t>(bytes.size()));
    out.append(bytes);
    return Status::ok();
}

// Offsets that differ between formats come from Format. Positions 1, 5, 7 and 9 are written
// directly, per version.
void writeColumn(const Format& format, StreamWriter& out, const Column& column) {
    auto d = out.block(format.columnDescriptorSize);
    d[0] = static_cast<uint8_t>(column.type);
    storeU16(d, format.columnNumberOffset, column.number);
    storeU16(d, format.columnVarIndexOffset, column.varIndex);
    if (format.version == JetVersion::Jet4) {
        storeU32(d, 1, kJet4Marker);
        storeU16(d, 9, column.number);
    } else {
        storeU16(d, 5, column.number);
        storeU16(d, 7, 1);
    }
    storeU16(d, format.columnSortOrderOffset, column.sortOrder);
    // A zero offset means this format has no code-page field, so nothing is written. The same rule
    // applies to the extra-flags byte below.
    if (format.columnCodePageOffset != 0) storeU16(d, format.columnCodePageOffset, column.codePage);
    if (column.type == ColumnType::Numeric) {
        // Only Numeric columns store precision and scale. For every other type these bytes stay
        // zero from block().
        d[format.columnPrecisionOffset] = column.precision;
        d[format.columnScaleOffset] = column.scale;
    }
    d[format.columnFlagsOffset] = column.flags;
    if (format.columnExtraFlagsOffset != 0) d[format.columnExtraFlagsOffset] = column.extraFlags;
    storeU16(d, format.columnFixedOffsetOffset, column.fixedOffset);
    storeU16(d, format.columnLengthOffset, column.length);
}

void writeRealIndex(const Format& format, StreamWriter& out, const RealIndex& index) {
    auto d = out.block(format.realIndexDefSize);
    if (format.version == JetVersion::Jet4) storeU32(d, 0, kJet4RealIndexMarker);
    // There are ten three-byte slots: a two-byte column number, then one direction byte (1
    // ascending, 0 descending). For an index on column 3 descending, slot 0 holds 03 00 00 and
    // slots 1 to 9 hold FF FF 00, their third byte left zero.
    for (size_t slot = 0; slot < kIndexColumnSlots; ++slot) {
        const size_t at = format.realIndexColumnsOffset + slot * 3;
        if (slot < index.columns.size()) {
            storeU16(d, at, index.columns[slot].columnNumber);
            d[at + 2] = index.columns[slot].ascending ? 0x01 : 0x00;
        } else {
            storeU16(d, at, kUnusedIndexColumn);
        }
    }
    storeU32(d, format.realIndexUsageMapOffset, index.usageMap.toU32());
    storeU32(d, format.realIndexRootPageOffset, index.rootPage);
    d[format.realIndexFlagsOffset] = index.flags;
}

void writeLogicalIndex(const Format& format, StreamWriter& out, const Index& index) {
    auto d = out.block(format.logicalIndexDefSize);
    // Jet 4 definitions begin with a four-byte marker, so the directly placed fields move four
    // bytes further on. `base` adds that shift.
    const size_t base = format.version == JetVersion::Jet4 ? 4 : 0;
    if (format.version == JetVersion::Jet4) storeU32(d, 0, kJet4Marker);
    storeU32(d, format.logicalIndexNumberOffset, index.logicalNumber);
    storeU32(d, format.logicalIndexRealNumberOffset, index.realNumber);
    // related-table type 0, related index -1, related table 0
    storeU32(d, base + 9, 0xFFFFFFFF);
    d[base + 17] = kNoCascade;
    d[base + 18] = kNoCascade;
    d[format.logicalIndexTypeOffset] = index.indexType;
}

}  // namespace

Result<std::vector<uint8_t>> serializeTableDefinition(const Format& format,
                                                      const TableDefinition& table,
                                                      std::span<const uint32_t> entryCounts) {
    const TableDef& def = table.def;
    // Every name in the definition is encoded with code page 1252. This is the same code page
    // layoutTable gives Jet 3 columns.
    const uint16_t codePage = 1252;
    StreamWriter out;
    auto header = out.block(format.tdefVariablePartOffset);
    header[0] = static_cast<uint8_t>(PageType::TableDefinition);
    header[1] = 0x01;
    if (format.version == JetVersion::Jet4) {
        storeU32(header, 12, kJet4Marker);
        header[24] = 0x01;
    }
    storeU32(header, format.tdefRowCountOffset, def.rowCount);
    storeU32(header, format.tdefAutoNumberOffset, def.lastAutoNumber);
    header[format.tdefTableTypeOffset] = table.tableType;
    storeU16(header, format.tdefMaxColumnsOffset, def.maxColumns);
    storeU16(header, format.tdefVarColumnsOffset, def.varColumnSlots);
    storeU16(header, format.tdefColumnCountOffset, static_cast<uint16_t>(def.columns.size()));
    storeU32(header, format.tdefLogicalIndexCountOffset, static_cast<uint32_t>(def.indexes.size()));
    storeU32(header, format.tdefRealIndexCountOffset,
             static_cast<uint32_t>(table.realIndexes.size()));
    storeU32(header, format.tdefOwnedMapOffset, table.ownedPages.toU32());
    storeU32(header, format.tdefFreeMapOffset, table.freePages.toU32());

    // A: the counters: u32 0, u32 entry count (Jet 4: then u32 0).
    for (size_t i = 0; i < table.realIndexes.size(); ++i) {
        auto counter = out.block(format.realIndexCounterSize);
        storeU32(counter, 4, i < entryCounts.size() ? entryCounts[i] : 0);
    }
    // B, C
    for (const Column& column : def.columns) writeColumn(format, out, column);
    for (const Column& column : def.columns) {
        JET_TRY(writeName(format, out, column.name, codePage)
                    .withContext("table \"" + def.name + "\", column \"" + column.name + "\""));
    }
    // D, E, F
    for (const RealIndex& index : table.realIndexes) writeRealIndex(format, out, index);
    for (const Index& index : def.indexes) writeLogicalIndex(format, out, index);
    for (const Index& index : def.indexes) {
        JET_TRY(writeName(format, out, index.name, codePage)
                    .withContext("table \"" + def.name + "\", index \"" + index.name + "\""));
    }
    // G
    for (const LongValueMaps& maps : table.longValueMaps) {
        out.u16(maps.columnNumber);
        out.u32(maps.ownedPages.toU32());
        out.u32(maps.freePages.toU32());
    }
    out.u16(0xFFFF);

    std::vector<uint8_t>& bytes = out.bytes();
    // The length is written last because it covers the whole stream, including everything appended
    // after the header block.
    storeU32(bytes, Format::kTdefLengthOffset, static_cast<uint32_t>(bytes.size()));
    return std::move(bytes);
}

// With 4096-byte pages and an 8-byte header, a 9000-byte stream fills page one with 4096 bytes.
// The remaining 4904 bytes need ceil(4904 / 4088) = 2 more pages, so 3 pages in all.
size_t tableDefinitionPageCount(const Format& format, size_t streamLength) {
    if (streamLength <= format.pageSize) return 1;
    const size_t perPage = format.pageSize - Format::kTdefPageHeaderSize;
    return 1 + (streamLength - format.pageSize + perPage - 1) / perPage;
}

// `pages` should hold exactly tableDefinitionPageCount entries. With fewer, the end of the stream
// is dropped; with more, the extra pages carry only their header.
std::vector<std::vector<uint8_t>> splitTableDefinition(const Format& format,
                                                       std::span<const uint8_t> stream,
                                                       std::span<const uint32_t> pages) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<uint8_t> page(format.pageSize, 0);
        size_t used = 0;
        if (i == 0) {
            used = std::min<size_t>(stream.size(), format.pageSize);
            std::copy_n(stream.begin(), used, page.begin());
            at = used;
        } else {
            const size_t chunk =
                std::min<size_t>(stream.size() - at, format.pageSize - Format::kTdefPageHeaderSize);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), chunk,
                        page.begin() + Format::kTdefPageHeaderSize);
            at += chunk;
            used = Format::kTdefPageHeaderSize + chunk;
        }
        // The type bytes are written on every page, and on page 0 they overwrite the header copied
        // from the stream.
        page[0] = static_cast<uint8_t>(PageType::TableDefinition);
        page[1] = 0x01;
        if (format.version == JetVersion::Jet4) {
            // Access stores page size - bytes used - 8; a full page says 0.
            const size_t room = format.pageSize - used;
            // For example, a continuation page carrying 100 bytes on a 4096-byte page uses 108
            // bytes, leaves 3988 free, and stores 3980.
            storeU16(page, 2, static_cast<uint16_t>(room >= 8 ? room - 8 : 0));
        } else {
            page[2] = 'V';
            page[3] = 'C';
        }
        // Each page links to the next number in `pages`, and the last page links to 0.
        storeU32(page, Format::kTdefNextPageOffset, i + 1 < pages.size() ? pages[i + 1] : 0);
        out.push_back(std::move(page));
    }
    return out;
}

}  // namespace jet
