// Reduces a full-colour picture to at most 256 colours by median cut, for
// the 8-bit emblem bitmaps. Pure black, the emblems' background, is kept
// exact as palette entry 0.
#pragma once

#include <QImage>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace artwork {

struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;     // exactly 256 entries; unused ones black
    std::vector<uint8_t> indices;  // row by row, top row first
};

IndexedPicture quantizeTo256(const QImage& picture);

}  // namespace artwork
