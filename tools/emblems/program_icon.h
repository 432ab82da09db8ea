// The program's artwork: a gear with a red shield at its hub. Drawn in full
// colour for the desktop icons, and in flat colours for the small images of
// the Windows icon, which allow only 2 or 16 colours.
#pragma once

#include <QImage>
#include <QRgb>
#include <span>

namespace artwork {

enum class IconColours { Full, Sixteen, Two };

// A square picture with a transparent background.
QImage renderProgramIcon(int size, IconColours colours);

// The standard 16-colour palette of the 16-colour icon images.
std::span<const QRgb> sixteenColourPalette();

// Each pixel either fully transparent or fully opaque in the nearest colour
// of the palette, so that the icon writer can store it with that palette.
QImage snapToPalette(const QImage& picture, std::span<const QRgb> palette);

}  // namespace artwork
