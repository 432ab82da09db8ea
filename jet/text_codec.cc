/*
 * Converts text between UTF-8 and the bytes Jet stores. Jet 3 text is one byte per character: code
 * page 1252 (or 0) goes through its table, and any other page reads as Latin-1 and takes only
 * ASCII on write. Jet 4 text is UTF-16LE, either plain or in a compressed form. The compressed
 * form starts FF FE, and each zero byte after that switches between one byte and two bytes per
 * character. Decoding never fails, putting U+FFFD where units are broken, while encoding returns
 * InvalidArgument for invalid UTF-8 or a character the target cannot hold.
 */
#include "jet/text_codec.h"

#include <string>

#include "jet/code_page_1252.h"
#include "jet/utf8.h"

namespace jet {

namespace {

constexpr uint16_t kWindowsWestern = 1252;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kByteOrderMark = 0xFEFF;

// Code page 0 says nothing; Access writes 1252 into every file it makes.
bool isWindowsWestern(uint16_t codePage) {
    return codePage == kWindowsWestern || codePage == 0;
}

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& units) {
    std::string out;
    // The unit count is a lower bound on the UTF-8 length, so the reserve never over-allocates.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (!isSurrogate(unit)) {
            utf8::append(out, unit);
        } else if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // For a pair such as D83D DE00, high is 0x3D and low is 0x200, so 0x10000 + 0xF400 +
            // 0x200 gives U+1F600.
            const char32_t high = unit - 0xD800u;
            const char32_t low = units[i + 1] - 0xDC00u;
            utf8::append(out, 0x10000 + (high << 10) + low);
            // Skips the low surrogate that was just combined into the pair.
            ++i;
        } else {
            utf8::append(out, kReplacement);
        }
    }
    return out;
}

char16_t unitAt(std::span<const uint8_t> bytes, std::size_t i) {
    // Reads little-endian, and the caller must make sure that i + 1 is in range.
    return static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
}

struct Utf16Text {
    std::u16string units;
    bool compressible = true;  // every character in U+0001-U+00FF
};

Result<Utf16Text> toUtf16(std::string_view utf8) {
    Utf16Text text;
    text.units.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!utf8::next(utf8, pos, cp)) {
            return Status::invalidArgument("the text is not valid UTF-8 (at byte " +
                                           std::to_string(pos) + ")");
        }
        // NUL is not compressible because a zero byte in the compressed form is read as a toggle,
        // not a character.
        if (cp == 0 || cp > 0xFF) text.compressible = false;
        if (cp >= 0x10000) {
            // For U+1F600, rest is 0xF600, giving the high unit 0xD800 + 0x3D = D83D and the low
            // unit 0xDC00 + 0x200 = DE00.
            const char32_t rest = cp - 0x10000;
            text.units.push_back(static_cast<char16_t>(0xD800 + (rest >> 10)));
            text.units.push_back(static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
        } else {
            text.units.push_back(static_cast<char16_t>(cp));
        }
    }
    return text;
}

void appendUnit(std::vector<uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

// A text that starts with U+FEFF would read back as the compression marker,
// so it is written in the compressed form with 00 toggles: compressible
// characters one byte each, the others as two-byte units. Readers end an
// uncompressed run at a zero byte, so a unit holding one cannot be written.
Result<std::vector<uint8_t>> encodeWithToggles(const std::u16string& units) {
    // The output opens with the compression marker, and the reader starts in one-byte mode.
    std::vector<uint8_t> out = {0xFF, 0xFE};
    bool compressed = true;
    for (const char16_t unit : units) {
        if (unit >= 0x01 && unit <= 0xFF) {
            // A 00 toggle is written only when the mode actually changes, so runs of the same kind
            // share one switch.
            if (!compressed) out.push_back(0x00);
            compressed = true;
            out.push_back(static_cast<uint8_t>(unit));
            continue;
        }
        // U+0100 (bytes 00 01) is refused here because its zero byte would be read as a toggle,
        // and a unit of 0 falls here too.
        if ((unit & 0xFF) == 0 || (unit >> 8) == 0) {
            return Status::invalidArgument(
                "a text that starts with U+FEFF cannot also hold the character " +
                utf8::codePointName(unit));
        }
        if (compressed) out.push_back(0x00);
        compressed = false;
        appendUnit(out, unit);
    }
    return out;
}

}  // namespace

std::string decodeCodePage(std::span<const uint8_t> bytes, uint16_t codePage) {
    std::string out;
    out.reserve(bytes.size());
    const bool western = isWindowsWestern(codePage);
    for (const uint8_t byte : bytes) {
        // Other code pages: ASCII as is, the rest 1:1 as Latin-1 so no byte is lost.
        utf8::append(out, western ? cp1252::toUnicode(byte) : char32_t{byte});
    }
    return out;
}

std::string decodeJet4Text(std::span<const uint8_t> bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    // Only a leading FF FE marks the compressed form, and anything else is taken as plain
    // UTF-16LE.
    const bool compressedForm = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (!compressedForm) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(unitAt(bytes, i));
        // An odd trailing byte cannot form a unit, so it becomes one U+FFFD.
        if (bytes.size() % 2 != 0) units.push_back(kReplacement);
        return utf16ToUtf8(units);
    }
    // A zero byte toggles between one byte per character and two.
    bool compressed = true;
    std::size_t i = 2;
    while (i < bytes.size()) {
        if (bytes[i] == 0x00) {
            // The zero byte itself adds no character and only flips the mode.
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            units.push_back(bytes[i]);
            ++i;
        } else if (i + 1 < bytes.size()) {
            units.push_back(unitAt(bytes, i));
            i += 2;
        } else {
            // A single byte left over in two-byte mode becomes U+FFFD, so the loop still ends.
            units.push_back(kReplacement);
            ++i;
        }
    }
    return utf16ToUtf8(units);
}

Result<std::vector<uint8_t>> encodeCodePage(std::string_view utf8, uint16_t codePage) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    const bool western = isWindowsWestern(codePage);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!utf8::next(utf8, pos, cp)) {
            return Status::invalidArgument("the text is not valid UTF-8 (at byte " +
                                           std::to_string(pos) + ")");
        }
        if (western) {
            // An empty result means 1252 has no byte for this character.
            const auto byte = cp1252::fromUnicode(cp);
            if (!byte) {
                return Status::invalidArgument("the character " + utf8::describeCharacter(cp) +
                                               " cannot be stored in code page 1252");
            }
            out.push_back(*byte);
        } else if (cp < 0x80) {
            out.push_back(static_cast<uint8_t>(cp));
        } else {
            return Status::invalidArgument("the character " + utf8::describeCharacter(cp) +
                                           " cannot be written: the database uses code page " +
                                           std::to_string(codePage) +
                                           ", into which only ASCII characters can be written");
        }
    }
    return out;
}

Result<std::vector<uint8_t>> encodeJet4Text(std::string_view utf8, bool allowCompression) {
    JET_ASSIGN(const Utf16Text text, toUtf16(utf8));
    // U+FEFF written as plain little-endian is FF FE, which a reader would take as the compression
    // marker.
    if (!text.units.empty() && text.units.front() == kByteOrderMark) {
        return encodeWithToggles(text.units);
    }
    std::vector<uint8_t> out;
    // Two characters or fewer take no more room plain than compressed.
    if (allowCompression && text.compressible && text.units.size() > 2) {
        out.reserve(2 + text.units.size());
        out.push_back(0xFF);
        out.push_back(0xFE);
        // Every unit is in 1–FF here, so the cast loses nothing.
        for (const char16_t unit : text.units) out.push_back(static_cast<uint8_t>(unit));
        return out;
    }
    out.reserve(2 * text.units.size());
    for (const char16_t unit : text.units) appendUnit(out, unit);
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!utf8::next(utf8, pos, cp)) {
            // An invalid byte is stepped over one byte at a time, and each one counts as one unit.
            ++pos;
            ++units;
            continue;
        }
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace jet
