// Places and sizes in the form designs are in twips: 1440 to the inch at
// 96 dots per inch, so 15 twips to one device-independent pixel. Qt's own
// high-DPI scaling takes the pixels on from there.
#pragma once

#include <cmath>

namespace platform {

inline constexpr int kTwipsPerPixel = 15;

// Rounds to the nearest pixel, as the design figures are whole pixels anyway.
constexpr int twipsToPixels(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

// Font sizes are in points at the same 96 dots per inch: 8.25 pt is 11 pixels.
inline int pointsToPixels(double points) {
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

}  // namespace platform
