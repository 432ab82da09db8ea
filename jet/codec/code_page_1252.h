// Windows code page 1252, the code page of every Jet 3 file seen so far.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// do occur in real files; they map 1:1 to U+0081... so they survive a round trip.
#pragma once

#include <cstdint>
#include <optional>

namespace jet::cp1252 {

char32_t toUnicode(uint8_t byte);

// The byte for a code point, or nothing when code page 1252 has none.
std::optional<uint8_t> fromUnicode(char32_t codePoint);

}  // namespace jet::cp1252
