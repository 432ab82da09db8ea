/*
 * Encodes code points to UTF-8 and decodes them strictly, for the text codecs and for messages
 * naming a character. next checks the lead byte, each continuation byte and the decoded value, and
 * leaves the position unmoved on failure, which lets firstInvalidByte report where a bad sequence
 * starts.
 */
#include "jet/codec/utf8.h"

#include <cstdint>
#include <cstdio>

namespace jet::utf8 {

std::size_t encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void append(std::string& out, char32_t cp) {
    char bytes[kMaxBytes];
    out.append(bytes, encode(cp, bytes));
}

bool next(std::string_view text, std::size_t& pos, char32_t& codePoint) {
    if (pos >= text.size()) return false;
    const auto byteAt = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byteAt(pos);
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t smallest = 0;
    // The lead byte fixes the length, its payload bits and the smallest value that length may
    // hold: C3 A9 gives 3 << 6 | 0x29 = U+00E9, while C0 80 decodes to 0, below 0x80, and is
    // rejected as overlong.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, smallest = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (text.size() - pos < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const uint8_t b = byteAt(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    codePoint = cp;
    pos += length;
    return true;
}

std::string codePointName(char32_t codePoint) {
    char buffer[16];
    // At least four hex digits, so both U+00E9 and U+1F600 fit whole in the 16-byte buffer.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(codePoint));
    return buffer;
}

std::string describeCharacter(char32_t codePoint) {
    // Counted as not printable: code points below 0x20, 0x7F, 0x80-0x9F, U+200B-U+200F and U+FEFF.
    const bool printable = codePoint >= 0x20 && codePoint != 0x7F &&
                           !(codePoint >= 0x80 && codePoint < 0xA0) &&
                           !(codePoint >= 0x200B && codePoint <= 0x200F) && codePoint != 0xFEFF;
    if (!printable) return codePointName(codePoint);
    std::string quoted = "'";
    append(quoted, codePoint);
    return quoted + "' (" + codePointName(codePoint) + ")";
}

std::size_t firstInvalidByte(std::string_view text) {
    std::size_t pos = 0;
    char32_t ignored = 0;
    while (pos < text.size()) {
        if (!next(text, pos, ignored)) return pos;
    }
    return std::string_view::npos;
}

}  // namespace jet::utf8
