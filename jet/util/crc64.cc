#include "jet/util/crc64.h"

#include <array>

namespace jet {
namespace {

constexpr uint64_t kReflectedPolynomial = 0xC96C5795D7870F42;

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes,
// so the loop below takes eight bytes per step.
using Tables = std::array<std::array<uint64_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables tables{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
        }
        tables[0][i] = value;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            uint64_t previous = tables[k - 1][i];
            tables[k][i] = tables[0][previous & 0xFF] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

}  // namespace

void Crc64::update(std::span<const uint8_t> bytes) {
    uint64_t state = state_;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; ++b) word |= uint64_t{bytes[i + b]} << (8 * b);
        state ^= word;
        state = kTables[7][state & 0xFF] ^ kTables[6][(state >> 8) & 0xFF] ^
                kTables[5][(state >> 16) & 0xFF] ^ kTables[4][(state >> 24) & 0xFF] ^
                kTables[3][(state >> 32) & 0xFF] ^ kTables[2][(state >> 40) & 0xFF] ^
                kTables[1][(state >> 48) & 0xFF] ^ kTables[0][state >> 56];
    }
    for (; i < bytes.size(); ++i) state = kTables[0][(state ^ bytes[i]) & 0xFF] ^ (state >> 8);
    state_ = state;
}

}  // namespace jet
