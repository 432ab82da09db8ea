// Reading the little-endian header fields of Windows bitmap and icon files.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace assetstest {

inline uint32_t le16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

inline uint32_t le32(const QByteArray& bytes, qsizetype at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

inline int32_t le32signed(const QByteArray& bytes, qsizetype at) {
    return static_cast<int32_t>(le32(bytes, at));
}

}  // namespace assetstest
