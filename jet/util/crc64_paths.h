// The two ways Crc64 computes its register, exposed for its tests and its
// benchmark; everyone else uses Crc64. A register here is the value Crc64
// keeps between updates (the sum before the final inversion).
#pragma once

#include <cstdint>
#include <span>

namespace jet::crc64_paths {

// The CRC's polynomial (ECMA-182) without its x^64 term, bit-reflected: bit i
// is the coefficient of x^(63 - i).
inline constexpr uint64_t kReflectedPolynomial = 0xC96C5795D7870F42;

// The portable path: eight table lookups per eight bytes.
uint64_t updateByTables(uint64_t crc, std::span<const uint8_t> bytes);

#if defined(__x86_64__)
// Whether this processor has carry-less multiplication (asked once).
bool carrylessAvailable();

// The register after `bytes` by folding with carry-less multiplication;
// needs carrylessAvailable() and at least kCarrylessMinimum bytes.
inline constexpr size_t kCarrylessMinimum = 64;
uint64_t updateByCarryless(uint64_t crc, std::span<const uint8_t> bytes);
#endif

}  // namespace jet::crc64_paths
