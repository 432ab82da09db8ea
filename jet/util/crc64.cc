#include "jet/util/crc64.h"

#include <array>

#include "jet/util/crc64_paths.h"

namespace jet {
namespace {

using crc64_paths::kReflectedPolynomial;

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

uint64_t crc64_paths::updateByTables(uint64_t crc, std::span<const uint8_t> bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; ++b) word |= uint64_t{bytes[i + b]} << (8 * b);
        crc ^= word;
        crc = kTables[7][crc & 0xFF] ^ kTables[6][(crc >> 8) & 0xFF] ^
              kTables[5][(crc >> 16) & 0xFF] ^ kTables[4][(crc >> 24) & 0xFF] ^
              kTables[3][(crc >> 32) & 0xFF] ^ kTables[2][(crc >> 40) & 0xFF] ^
              kTables[1][(crc >> 48) & 0xFF] ^ kTables[0][crc >> 56];
    }
    for (; i < bytes.size(); ++i) crc = kTables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Crc64::update(std::span<const uint8_t> bytes) {
#if defined(__x86_64__)
    // The journal sums whole sectors; there folding runs several times faster.
    if (bytes.size() >= crc64_paths::kCarrylessMinimum && crc64_paths::carrylessAvailable()) {
        state_ = crc64_paths::updateByCarryless(state_, bytes);
        return;
    }
#endif
    state_ = crc64_paths::updateByTables(state_, bytes);
}

}  // namespace jet
