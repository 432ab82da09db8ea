// Tests on eight bytes at once, for the text paths that run over every
// character of every row: most stored text is plain ASCII, and a run of it is
// found a word at a time instead of a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace jet::ascii {

inline constexpr std::size_t kWordBytes = 8;
inline constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t loadWord(const uint8_t* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, kWordBytes);
    return word;
}

// Whether some byte of `word` is below `limit` (a limit of at most 0x80).
constexpr bool hasByteBelow(uint64_t word, uint8_t limit) {
    return ((word - kEveryByte * limit) & ~word & kHighBits) != 0;
}

constexpr bool hasByte(uint64_t word, uint8_t value) {
    return hasByteBelow(word ^ (kEveryByte * value), 1);
}

constexpr bool hasHighByte(uint64_t word) {
    return (word & kHighBits) != 0;
}

// How many bytes at the start of `bytes` are characters U+0001-U+007F.
inline std::size_t plainRunLength(std::span<const uint8_t> bytes) {
    std::size_t end = 0;
    while (end + kWordBytes <= bytes.size()) {
        const uint64_t word = loadWord(bytes.data() + end);
        if (hasHighByte(word) || hasByteBelow(word, 1)) break;
        end += kWordBytes;
    }
    while (end < bytes.size() && bytes[end] != 0x00 && bytes[end] < 0x80) ++end;
    return end;
}

}  // namespace jet::ascii
