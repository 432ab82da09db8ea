/*
 * Converts bytes to and from base64 text with the standard alphabet and '=' padding. Encoding
 * packs three bytes at a time into a 24-bit group and emits one character for each of its four
 * 6-bit fields. Decoding reverses this through a 256-entry table built at compile time, and
 * rejects any text that is not the one canonical encoding of its bytes.
 */
#include "tools/jetdb/base64.h"

#include <array>

namespace jetdb {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks every byte outside the alphabet, '=' included; padding is recognised before any lookup.
constexpr int kNotBase64 = -1;

constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) entry = kNotBase64;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<int, 256> kDecodeTable = makeDecodeTable();

}  // namespace

void appendBase64(std::string& out, std::span<const uint8_t> bytes) {
    // Each started group of three bytes becomes four characters, so 4 bytes reserve 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group =
            (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | uint32_t{bytes[i + 2]};
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    // A one-byte tail gives two characters and '==', and a two-byte tail gives three characters
    // and '='. For example, the single byte 0x4D gives "TQ==".
    const size_t rest = bytes.size() - i;
    if (rest == 0) return;
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
}

std::string encodeBase64(std::span<const uint8_t> bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    // Empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        size_t padding = 0;
        // Padding counts only in the last quartet. '=' anywhere else fails the table lookup, as
        // does '=' in the third place without one in the fourth.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            int sextet = 0;
            // Padded places contribute zero bits.
            if (k < 4 - padding) {
                sextet = kDecodeTable[static_cast<unsigned char>(text[i + k])];
                if (sextet == kNotBase64) return std::nullopt;
            }
            group = (group << 6) | static_cast<uint32_t>(sextet);
        }
        // The group holds 24 bits; one padding character drops its low byte, two drop its two low
        // bytes.
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
        // Bits that padding leaves unused must be zero, or two texts would
        // decode to the same bytes.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace jetdb
