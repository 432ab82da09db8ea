// CRC-64 (the ECMA-182 polynomial, reflected, as in the XZ format): the
// checksum of the rollback journal. It finds every burst error up to 64 bits
// and all but 1 in 2^64 of other damage.
//
//   Crc64 crc;
//   crc.update(header);
//   crc.update(page);
//   uint64_t sum = crc.value();
#pragma once

#include <cstdint>
#include <span>

namespace jet {

class Crc64 {
  public:
    void update(std::span<const uint8_t> bytes);
    uint64_t value() const { return ~state_; }

    static uint64_t of(std::span<const uint8_t> bytes) {
        Crc64 crc;
        crc.update(bytes);
        return crc.value();
    }

  private:
    uint64_t state_ = ~uint64_t{0};
};

}  // namespace jet
