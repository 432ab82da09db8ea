// Little-endian loads and stores at a position inside a byte span. The caller
// has checked the range (a page is always a whole page, a row's length is
// known); the assert catches a missed check in debug and sanitizer builds.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

inline uint8_t loadU8(std::span<const uint8_t> bytes, size_t at) {
    assert(at < bytes.size());
    return bytes[at];
}

inline uint16_t loadU16(std::span<const uint8_t> bytes, size_t at) {
    assert(at <= bytes.size() && bytes.size() - at >= 2);
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline uint32_t loadU32(std::span<const uint8_t> bytes, size_t at) {
    assert(at <= bytes.size() && bytes.size() - at >= 4);
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

inline void storeU16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    assert(at <= bytes.size() && bytes.size() - at >= 2);
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void storeU32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    assert(at <= bytes.size() && bytes.size() - at >= 4);
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// True when [at, at + length) lies inside a buffer of `size` bytes, without overflow.
inline bool rangeFits(size_t size, size_t at, size_t length) {
    return at <= size && length <= size - at;
}

}  // namespace jet
