/*
 * Turns an IndexedPicture, a palette plus one index byte per pixel, into the bytes of an 8-bit
 * bitmap. put16 and put32 write the header integers low byte first, and encodeBmp8 lays out the
 * headers, the colour table and the padded rows in one buffer whose size it reserves up front.
 */
#include "tools/emblems/bitmap_writer.h"

#include <cstddef>
#include <cstdint>

namespace artwork {
namespace {

void put16(QByteArray& out, uint16_t value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void put32(QByteArray& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

QByteArray encodeBmp8(const IndexedPicture& picture) {
    constexpr uint32_t kFileHeaderSize = 14;
    constexpr uint32_t kInfoHeaderSize = 40;
    constexpr uint32_t kColourTableSize = 256 * 4;
    const auto width = static_cast<uint32_t>(picture.width);
    const auto height = static_cast<uint32_t>(picture.height);
    // Each row is padded to a multiple of four bytes. A width of 10 gives a stride of 12, so two
    // zero bytes follow each row.
    const uint32_t stride = (width + 3) & ~3u;
    const uint32_t pixelBytes = stride * height;
    const uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + kColourTableSize;

    QByteArray out;
    out.reserve(static_cast<qsizetype>(pixelOffset + pixelBytes));
    out.append("BM");
    put32(out, pixelOffset + pixelBytes);
    put32(out, 0);  // two reserved words
    put32(out, pixelOffset);

    put32(out, kInfoHeaderSize);
    put32(out, width);
    put32(out, height);  // positive: rows stored bottom-up
    put16(out, 1);       // planes
    put16(out, 8);       // bits per pixel
    put32(out, 0);       // BI_RGB, no compression
    put32(out, pixelBytes);
    put32(out, 0);  // no claimed resolution
    put32(out, 0);
    put32(out, 256);  // colours used: the whole table
    put32(out, 0);    // all colours important

    // Entries are written blue, green, red, then a zero byte. pixelOffset assumes 256 entries, so
    // the palette must hold exactly 256 colours for the pixels to start where the header says.
    for (QRgb colour : picture.palette) {
        out.append(static_cast<char>(qBlue(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qRed(colour)));
        out.append('\0');
    }
    // Counting row down from height - 1 to 0 writes the bottom row first, as the positive height
    // requires. indices holds width bytes per row with no padding.
    for (uint32_t row = height; row-- > 0;) {
        const auto* first = picture.indices.data() + std::size_t{row} * width;
        out.append(reinterpret_cast<const char*>(first), static_cast<qsizetype>(width));
        out.append(QByteArray(static_cast<qsizetype>(stride - width), '\0'));
    }
    return out;
}

}  // namespace artwork
