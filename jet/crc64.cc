/*
 * Computes a 64-bit CRC over byte spans using a 256-entry lookup table built at compile time from
 * the reflected polynomial; update carries the running value in state_, so one stream may be fed
 * across several calls.
 */
#include "jet/crc64.h"

#include <array>

namespace jet {
namespace {

constexpr uint64_t kReflectedPolynomial = 0xC96C5795D7870F42;

constexpr std::array<uint64_t, 256> makeTable() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = makeTable();

}  // namespace

void Crc64::update(std::span<const uint8_t> bytes) {
    uint64_t state = state_;
    for (uint8_t byte : bytes) state = kTable[(state ^ byte) & 0xFF] ^ (state >> 8);
    state_ = state;
}

}  // namespace jet
