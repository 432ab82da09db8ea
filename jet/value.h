// A column value as read from (or written to) a row. One alternative per
// storage kind; the column's type says which alternative to expect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace jet {

struct Null {
    bool operator==(const Null&) const = default;
};

// Currency: a 64-bit count of ten-thousandths.
struct Currency {
    int64_t tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};

// Date/Time: days since 1899-12-30, the fraction the time of day.
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

// GUID bytes as stored (Data1..Data3 little-endian, Data4 as is).
struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

// The version of a GUID is the high nibble of its seventh byte as stored (the
// third field is little-endian); 4 marks one made of random bits.
inline constexpr size_t kGuidVersionByte = 7;
inline constexpr uint8_t kGuidVersionMask = 0xF0;
inline constexpr uint8_t kGuidVersionRandom = 0x40;

// 128-bit unsigned integer (a GNU extension that gcc and clang both have).
__extension__ using Uint128 = unsigned __int128;

// Numeric (Decimal): sign and a 128-bit magnitude, value = magnitude * 10^-scale.
struct Numeric {
    bool negative = false;
    Uint128 magnitude = 0;
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool operator==(const Numeric&) const = default;
};

using Bytes = std::vector<uint8_t>;

// bool: Yes/No. uint8_t: Byte. int16_t: Integer. int32_t: Long and AutoNumber.
// std::string: Text and Memo, UTF-8. Bytes: Binary and OLE.
using Value = std::variant<Null, bool, uint8_t, int16_t, int32_t, Currency, float, double, DateTime,
                           Guid, Numeric, std::string, Bytes>;

// Values of a row by column name (matched without regard to letter case).
using ColumnValues = std::vector<std::pair<std::string, Value>>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<Null>(v);
}

}  // namespace jet
