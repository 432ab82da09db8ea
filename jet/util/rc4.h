// RC4 as Jet uses it: page 0 of every .mdb is XORed with the key stream of a
// fixed key from byte 0x18 on. Obfuscation, not security.
#pragma once

#include <cstdint>
#include <span>

namespace jet {

// XORs `data` with the RC4 key stream of `key` (applying it twice restores the data).
void rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace jet
