// Everything that differs between Jet 3 (Access 97) and Jet 4 (Access
// 2000-2003) files, in one table: page size, header mask, and the offsets of
// the fields of data pages, table definitions, column descriptors and index
// definitions. Parsers take their offsets from here, never from literals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/schema.h"

namespace jet {

struct Format {
    JetVersion version;
    uint32_t pageSize;

    // Page 0: the range from 0x18 that is XORed with the RC4 header mask.
    size_t headerMaskLength;
    size_t passwordLength;  // at kHeaderPasswordOffset

    // Data pages (type 0x01): row count, then one u16 per row.
    size_t dataRowCountOffset;
    size_t dataRowTableOffset;

    // Table definition header (first tdef page).
    size_t tdefRowCountOffset;
    size_t tdefAutoNumberOffset;
    size_t tdefTableTypeOffset;
    size_t tdefMaxColumnsOffset;
    size_t tdefVarColumnsOffset;
    size_t tdefColumnCountOffset;
    size_t tdefLogicalIndexCountOffset;
    size_t tdefRealIndexCountOffset;
    size_t tdefOwnedMapOffset;
    size_t tdefFreeMapOffset;
    size_t tdefVariablePartOffset;

    // Variable part of a table definition.
    size_t realIndexCounterSize;
    size_t nameLengthSize;  // 1: byte count; 2: u16 byte count (UTF-16LE name)

    // Column descriptor.
    size_t columnDescriptorSize;
    size_t columnNumberOffset;
    size_t columnVarIndexOffset;
    size_t columnSortOrderOffset;
    size_t columnCodePageOffset;     // 0 when the version keeps none
    size_t columnSortVersionOffset;  // 0 when the version keeps none
    size_t columnPrecisionOffset;
    size_t columnScaleOffset;
    size_t columnFlagsOffset;
    size_t columnExtraFlagsOffset;  // 0 when the version keeps none
    size_t columnFixedOffsetOffset;
    size_t columnLengthOffset;

    // Real index definition.
    size_t realIndexDefSize;
    size_t realIndexColumnsOffset;  // 10 x (u16 column number, u8 order)
    size_t realIndexUsageMapOffset;
    size_t realIndexRootPageOffset;
    size_t realIndexFlagsOffset;

    // Logical index definition.
    size_t logicalIndexDefSize;
    size_t logicalIndexNumberOffset;
    size_t logicalIndexRealNumberOffset;
    size_t logicalIndexTypeOffset;

    // The 8-byte header every tdef page starts with; continuation pages
    // carry the definition's bytes after it.
    static constexpr size_t kTdefPageHeaderSize = 8;
    static constexpr size_t kTdefNextPageOffset = 4;
    static constexpr size_t kTdefLengthOffset = 8;
};

// Page types (byte 0 of every page).
enum class PageType : uint8_t {
    Header = 0x00,
    Data = 0x01,
    TableDefinition = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,
};

// Page 0.
inline constexpr size_t kHeaderEngineNameOffset = 0x04;
inline constexpr size_t kHeaderVersionOffset = 0x14;
inline constexpr size_t kHeaderMaskOffset = 0x18;
inline constexpr size_t kHeaderJet3SortOrderOffset = 0x3A;
inline constexpr size_t kHeaderCodePageOffset = 0x3C;
inline constexpr size_t kHeaderEncryptionKeyOffset = 0x3E;
inline constexpr size_t kHeaderPasswordOffset = 0x42;
inline constexpr size_t kHeaderJet4SortOrderOffset = 0x6E;
inline constexpr size_t kHeaderJet4CreationDateOffset = 0x72;

// Data pages: bytes 4-7 name the owner.
inline constexpr size_t kDataOwnerOffset = 4;
inline constexpr uint32_t kLvalOwner = 0x4C41564C;  // "LVAL" read as little-endian u32

// Row location table entries: offset in the low 13 bits, flags above.
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr uint16_t kRowOverflowHeader = 0x4000;  // row holds a RowId to the real row
inline constexpr uint16_t kRowOverflowTarget = 0x8000;  // the real row of some header
inline constexpr uint16_t kRowDeleted = 0xC000;         // both bits

// A row number is one byte wherever a row is referenced.
inline constexpr uint32_t kMaxRowsPerPage = 256;

// Usage maps: an inline bitmap or a list of bitmap pages.
inline constexpr uint8_t kUsageMapInline = 0x00;
inline constexpr uint8_t kUsageMapReference = 0x01;
inline constexpr size_t kUsageMapInlineStartOffset = 1;
inline constexpr size_t kUsageMapInlineBitmapOffset = 5;
inline constexpr size_t kUsageBitmapPageHeaderSize = 4;

// Catalog: MSysObjects always has its definition on page 2.
inline constexpr uint32_t kCatalogTdefPage = 2;

const Format& formatFor(JetVersion version);

}  // namespace jet
