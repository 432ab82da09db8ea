// Layer util/: byte order, bounded readers, checksums and ciphers. Uses
// nothing of the engine but the public vocabulary (status, result).
//
// Reads a sequence of little-endian fields from bytes that came from the file.
// A read past the end yields zero and marks the reader overrun; callers read a
// whole structure and test overrun() once before using what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "jet/util/byte_order.h"

namespace jet {

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes, size_t position = 0)
        : bytes_(bytes), position_(position) {
        if (position_ > bytes_.size()) overrun_ = true;
    }

    uint8_t u8() { return take(1) ? loadU8(bytes_, position_ - 1) : 0; }
    uint16_t u16() { return take(2) ? loadU16(bytes_, position_ - 2) : 0; }
    uint32_t u32() { return take(4) ? loadU32(bytes_, position_ - 4) : 0; }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // The next `length` bytes, or an empty span (and overrun) when they run past the end.
    std::span<const uint8_t> bytes(size_t length) {
        if (!take(length)) return {};
        return bytes_.subspan(position_ - length, length);
    }

    void skip(size_t length) { take(length); }

    size_t position() const { return position_; }
    bool overrun() const { return overrun_; }

  private:
    bool take(size_t length) {
        if (overrun_ || !rangeFits(bytes_.size(), position_, length)) {
            overrun_ = true;
            return false;
        }
        position_ += length;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t position_;
    bool overrun_ = false;
};

}  // namespace jet
