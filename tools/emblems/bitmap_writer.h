// Writes an 8-bit Windows bitmap: 14-byte file header, 40-byte information
// header, a full 256-entry colour table, then the pixel rows, uncompressed,
// bottom row first, each padded to a multiple of four bytes.
#pragma once

#include <QByteArray>

#include "tools/emblems/palette_quantizer.h"

namespace artwork {

QByteArray encodeBmp8(const IndexedPicture& picture);

}  // namespace artwork
