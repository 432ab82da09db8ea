// CRC-64 by folding with carry-less multiplication (PCLMULQDQ): sixteen bytes
// per multiply pair instead of one table lookup per byte. Built for every
// x86-64 processor; Crc64 calls it only where the instruction exists.
//
// The arithmetic is on polynomials over GF(2) in the CRC's reflected order:
// in a 64-bit value bit i is the coefficient of x^(63 - i), and sixteen
// message bytes loaded little-endian are a polynomial of degree < 128 whose
// bit i is the coefficient of x^(127 - i). The message's first bit is its
// highest term, so the first eight bytes are the upper half.
#include "jet/util/crc64_paths.h"

#if defined(__x86_64__)

#include <emmintrin.h>
#include <wmmintrin.h>

namespace jet::crc64_paths {
namespace {

// x^n mod P, reflected.
constexpr uint64_t xPowerModP(unsigned n) {
    uint64_t value = uint64_t{1} << 63;  // x^0
    for (unsigned i = 0; i < n; ++i) {
        value = (value & 1) ? (value >> 1) ^ kReflectedPolynomial : value >> 1;
    }
    return value;
}

// floor(x^128 / P) without its x^64 term, reflected: Barrett's reciprocal.
// Long division: after the quotient's x^64 term the remainder is x^64 times
// P's lower terms, and each further quotient bit is the top coefficient of
// the running remainder, which steps down exactly like a CRC register.
constexpr uint64_t barrettReciprocal() {
    uint64_t remainder = kReflectedPolynomial;
    uint64_t quotient = 0;
    for (unsigned t = 0; t < 64; ++t) {
        uint64_t bit = remainder & 1;
        quotient |= bit << t;
        remainder = (remainder >> 1) ^ (bit ? kReflectedPolynomial : 0);
    }
    return quotient;
}

// Multiplying two reflected 64-bit values gives bit k = coefficient of
// x^(126 - k); read as a 128-bit value (x^(127 - k)) that is the product
// times x. Every constant below is therefore one power lower than the
// shift it stands for.
//
// Folding a 16-byte block forward over `bits` more message bits: its upper
// half times x^(bits + 64) and its lower half times x^bits, each mod P, give
// a 128-bit value congruent to the block times x^bits, which is added into
// the block that many bits later.
struct Fold {
    uint64_t upper;  // x^(bits + 64 - 1) mod P
    uint64_t lower;  // x^(bits - 1) mod P
};
constexpr Fold foldOver(unsigned bits) {
    return {xPowerModP(bits + 63), xPowerModP(bits - 1)};
}
constexpr Fold kOver512 = foldOver(512);  // four lanes to their next four blocks
constexpr Fold kOver384 = foldOver(384);  // lanes 0, 1, 2 onto lane 3
constexpr Fold kOver256 = foldOver(256);
constexpr Fold kOver128 = foldOver(128);  // one block onto the next
// The final 128-bit value V: its upper half times x^128 (that is, V times
// x^64, the CRC's own shift) folds onto the lower half's place.
constexpr uint64_t kUpperTimesX128 = xPowerModP(127);
constexpr uint64_t kBarrettReciprocal = barrettReciprocal();

#define JET_CLMUL __attribute__((target("pclmul")))

inline __m128i load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline __m128i fromWord(uint64_t word) {
    return _mm_cvtsi64_si128(static_cast<long long>(word));
}
inline uint64_t lowWord(__m128i value) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(value));
}
inline uint64_t highWord(__m128i value) {
    return lowWord(_mm_unpackhi_epi64(value, value));
}

inline __m128i constants(Fold fold) {
    return _mm_set_epi64x(static_cast<long long>(fold.lower), static_cast<long long>(fold.upper));
}

JET_CLMUL inline __m128i fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                         _mm_clmulepi64_si128(block, constants, 0x11));
}

JET_CLMUL inline __m128i multiply(uint64_t a, uint64_t b) {
    return _mm_clmulepi64_si128(fromWord(a), fromWord(b), 0x00);
}

// The CRC register of a message congruent to `value`: value times x^64 mod P.
JET_CLMUL uint64_t reduce(__m128i value) {
    __m128i folded = multiply(lowWord(value), kUpperTimesX128);
    // value * x^64 is now congruent to upper * x^64 + lower, degree < 128.
    uint64_t upper = lowWord(folded) ^ highWord(value);
    uint64_t lower = highWord(folded);
    // Barrett: the quotient of upper * x^64 by P is the upper half of
    // upper * floor(x^128 / P); the reciprocal's x^64 term contributes upper
    // itself, the rest comes out one place up (see above), hence the shift.
    uint64_t quotient = upper ^ (lowWord(multiply(upper, kBarrettReciprocal)) << 1);
    // The remainder is the low 64 terms of quotient * P, bits 63..126 of the
    // product: P's x^64 term only adds terms of degree 64 and up.
    __m128i product = multiply(quotient, kReflectedPolynomial);
    uint64_t remainder = (lowWord(product) >> 63) | (highWord(product) << 1);
    return remainder ^ lower;
}

}  // namespace

bool carrylessAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return available;
}

JET_CLMUL uint64_t updateByCarryless(uint64_t crc, std::span<const uint8_t> bytes) {
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();
    // Four independent lanes keep the multiplier busy. The register enters
    // as if XORed into the message's first eight bytes.
    __m128i lane0 = _mm_xor_si128(load(next), fromWord(crc));
    __m128i lane1 = load(next + 16);
    __m128i lane2 = load(next + 32);
    __m128i lane3 = load(next + 48);
    next += 64;
    left -= 64;
    const __m128i over512 = constants(kOver512);
    for (; left >= 64; next += 64, left -= 64) {
        lane0 = _mm_xor_si128(fold(lane0, over512), load(next));
        lane1 = _mm_xor_si128(fold(lane1, over512), load(next + 16));
        lane2 = _mm_xor_si128(fold(lane2, over512), load(next + 32));
        lane3 = _mm_xor_si128(fold(lane3, over512), load(next + 48));
    }
    const __m128i over128 = constants(kOver128);
    __m128i value = _mm_xor_si128(
        _mm_xor_si128(fold(lane0, constants(kOver384)), fold(lane1, constants(kOver256))),
        _mm_xor_si128(fold(lane2, over128), lane3));
    for (; left >= 16; next += 16, left -= 16) {
        value = _mm_xor_si128(fold(value, over128), load(next));
    }
    // Fewer than sixteen bytes remain: the tables take them.
    return updateByTables(reduce(value), {next, left});
}

#undef JET_CLMUL

}  // namespace jet::crc64_paths

#endif
