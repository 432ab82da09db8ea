#include "jet/codec/text_codec.h"

#include <cstring>
#include <string>

#include "jet/codec/ascii_words.h"
#include "jet/codec/code_page_1252.h"
#include "jet/codec/utf8.h"

namespace jet {

namespace {

constexpr uint16_t kWindowsWestern = 1252;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kByteOrderMark = 0xFEFF;
// Texts up to this many bytes are written out a byte at a time.
constexpr std::size_t kShortText = 8;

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

char16_t unitAt(std::span<const uint8_t> bytes, std::size_t i) {
    return static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
}

// Collects UTF-8 in a stack buffer and hands it to the string in blocks:
// text decoding runs for every text value of every row, so it must not pay
// a string capacity check or a call per byte.
class Utf8Sink {
  public:
    explicit Utf8Sink(std::string& out) : out_(out) {}
    Utf8Sink(const Utf8Sink&) = delete;
    Utf8Sink& operator=(const Utf8Sink&) = delete;
    void ascii(uint8_t byte) {
        reserve();
        buffer_[used_++] = static_cast<char>(byte);
    }

    void codePoint(char32_t cp) {
        reserve();
        char* at = buffer_ + used_;
        if (cp < 0x80) {
            at[0] = static_cast<char>(cp);
            used_ += 1;
        } else if (cp < 0x800) {
            at[0] = static_cast<char>(0xC0 | (cp >> 6));
            at[1] = static_cast<char>(0x80 | (cp & 0x3F));
            used_ += 2;
        } else if (cp < 0x10000) {
            at[0] = static_cast<char>(0xE0 | (cp >> 12));
            at[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            at[2] = static_cast<char>(0x80 | (cp & 0x3F));
            used_ += 3;
        } else {
            at[0] = static_cast<char>(0xF0 | (cp >> 18));
            at[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            at[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            at[3] = static_cast<char>(0x80 | (cp & 0x3F));
            used_ += 4;
        }
    }

    // A run of ASCII bytes, copied in one piece.
    void asciiRun(std::span<const uint8_t> run) {
        flush();
        out_.append(reinterpret_cast<const char*>(run.data()), run.size());
    }

    void flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

  private:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::size_t kLongestCharacter = 4;

    void reserve() {
        if (used_ + kLongestCharacter > kCapacity) flush();
    }

    std::string& out_;
    char buffer_[kCapacity];
    std::size_t used_ = 0;
};

// Turns UTF-16 units into UTF-8 as they come; a high surrogate waits for the
// unit after it. Unpaired surrogates become U+FFFD.
class Utf16Decoder {
  public:
    explicit Utf16Decoder(std::string& out) : sink_(out) {}

    void unit(char16_t u) {
        if (pendingHigh_ != 0) {
            if (isLowSurrogate(u)) {
                const char32_t high = pendingHigh_ - 0xD800u;
                const char32_t low = u - 0xDC00u;
                pendingHigh_ = 0;
                sink_.codePoint(0x10000 + (high << 10) + low);
                return;
            }
            pendingHigh_ = 0;
            sink_.codePoint(kReplacement);
        }
        if (u < 0x80) {
            sink_.ascii(static_cast<uint8_t>(u));
        } else if (!isSurrogate(u)) {
            sink_.codePoint(u);
        } else if (isHighSurrogate(u)) {
            pendingHigh_ = u;
        } else {
            sink_.codePoint(kReplacement);
        }
    }

    // Characters U+0001-U+007F, one byte each (compressed text).
    void asciiRun(std::span<const uint8_t> run) {
        if (run.empty()) return;
        if (pendingHigh_ != 0) {
            pendingHigh_ = 0;
            sink_.codePoint(kReplacement);
        }
        sink_.asciiRun(run);
    }

    void replacement() { unit(static_cast<char16_t>(kReplacement)); }

    // Ends the text; a high surrogate still waiting had no partner.
    void finish() {
        if (pendingHigh_ != 0) sink_.codePoint(kReplacement);
        pendingHigh_ = 0;
        sink_.flush();
    }

  private:
    Utf8Sink sink_;
    char16_t pendingHigh_ = 0;
};

// What encoding a text needs: its length in UTF-16 units, and whether every
// character fits the compressed form (U+0001-U+00FF).
struct TextShape {
    std::size_t units = 0;
    bool compressible = true;
    bool startsWithMark = false;  // U+FEFF first
};

Status notUtf8(std::size_t at) {
    return Status::invalidArgument("the text is not valid UTF-8 (at byte " + std::to_string(at) +
                                   ")");
}

// One pass over the text: checks the UTF-8 and measures what encoding needs.
// Runs of plain ASCII go a word at a time.
Result<TextShape> shapeOf(std::string_view utf8) {
    TextShape shape;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t run = ascii::plainRunLength({bytes + pos, utf8.size() - pos});
        shape.units += run;
        pos += run;
        if (pos == utf8.size()) break;
        const std::size_t at = pos;
        char32_t cp = 0;
        if (!utf8::next(utf8, pos, cp)) return notUtf8(pos);
        if (at == 0 && cp == kByteOrderMark) shape.startsWithMark = true;
        if (cp == 0 || cp > 0xFF) shape.compressible = false;
        shape.units += cp >= 0x10000 ? 2 : 1;
    }
    return shape;
}

// Calls `unit` for each UTF-16 unit of text already checked by shapeOf.
template <typename Unit>
void forEachUnit(std::string_view utf8, Unit&& unit) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        (void)utf8::next(utf8, pos, cp);
        if (cp >= 0x10000) {
            const char32_t rest = cp - 0x10000;
            unit(static_cast<char16_t>(0xD800 + (rest >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (rest & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(cp));
        }
    }
}

void appendUnit(std::vector<uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

// A text that starts with U+FEFF would read back as the compression marker,
// so it is written in the compressed form with 00 toggles: compressible
// characters one byte each, the others as two-byte units. Readers end an
// uncompressed run at a zero byte, so a unit holding one cannot be written.
Status appendWithToggles(std::vector<uint8_t>& out, std::string_view utf8) {
    out.push_back(0xFF);
    out.push_back(0xFE);
    bool compressed = true;
    char16_t refused = 0;
    forEachUnit(utf8, [&](char16_t unit) {
        if (refused != 0) return;
        if (unit >= 0x01 && unit <= 0xFF) {
            if (!compressed) out.push_back(0x00);
            compressed = true;
            out.push_back(static_cast<uint8_t>(unit));
            return;
        }
        if ((unit & 0xFF) == 0 || (unit >> 8) == 0) {
            refused = unit;
            return;
        }
        if (compressed) out.push_back(0x00);
        compressed = false;
        appendUnit(out, unit);
    });
    if (refused != 0) {
        return Status::invalidArgument(
            "a text that starts with U+FEFF cannot also hold the character " +
            utf8::codePointName(refused));
    }
    return Status::ok();
}

// Plain UTF-16 of ASCII characters only (short texts are stored so): one
// byte a character, without the general decoder. False, writing nothing,
// for any other text.
bool appendAsciiUnits(std::string& out, std::span<const uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (bytes[i + 1] != 0 || bytes[i] >= 0x80) return false;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2) out += static_cast<char>(bytes[i]);
    return true;
}

}  // namespace

std::string decodeCodePage(std::span<const uint8_t> bytes, uint16_t codePage) {
    std::string out;
    appendCodePageText(out, bytes, codePage);
    return out;
}

std::string decodeJet4Text(std::span<const uint8_t> bytes) {
    std::string out;
    appendJet4Text(out, bytes);
    return out;
}

void appendCodePageText(std::string& out, std::span<const uint8_t> bytes, uint16_t codePage) {
    const std::size_t plain = ascii::plainRunLength(bytes);
    if (plain == bytes.size()) {
        // Most stored text is plain ASCII: one copy.
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return;
    }
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    const bool western = isWindowsWestern(codePage);
    Utf8Sink sink(out);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t run = ascii::plainRunLength(bytes.subspan(i));
        if (run > 0) {
            sink.asciiRun(bytes.subspan(i, run));
            i += run;
            continue;
        }
        const uint8_t byte = bytes[i++];
        // Other code pages: ASCII as is, the rest 1:1 as Latin-1 so no byte is lost.
        sink.codePoint(western ? cp1252::toUnicode(byte) : char32_t{byte});
    }
    sink.flush();
}

void appendJet4Text(std::string& out, std::span<const uint8_t> bytes) {
    const bool compressedForm = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (!compressedForm && appendAsciiUnits(out, bytes)) return;
    if (compressedForm) {
        const auto rest = bytes.subspan(2);
        if (ascii::plainRunLength(rest) == rest.size()) {
            // Compressed plain ASCII, the common case: one copy.
            out.append(reinterpret_cast<const char*>(rest.data()), rest.size());
            return;
        }
    }
    out.reserve(out.size() + bytes.size());
    Utf16Decoder decoder(out);
    if (!compressedForm) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) decoder.unit(unitAt(bytes, i));
        if (bytes.size() % 2 != 0) decoder.replacement();
        decoder.finish();
        return;
    }
    // A zero byte toggles between one byte per character and two.
    bool compressed = true;
    std::size_t i = 2;
    while (i < bytes.size()) {
        if (bytes[i] == 0x00) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            // Most text is ASCII: take the whole run at once.
            const std::size_t run = ascii::plainRunLength(bytes.subspan(i));
            if (run > 0) {
                decoder.asciiRun(bytes.subspan(i, run));
                i += run;
            } else {
                decoder.unit(bytes[i]);
                ++i;
            }
        } else if (i + 1 < bytes.size()) {
            decoder.unit(unitAt(bytes, i));
            i += 2;
        } else {
            decoder.replacement();
            ++i;
        }
    }
    decoder.finish();
}

Result<std::vector<uint8_t>> encodeCodePage(std::string_view utf8, uint16_t codePage) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    if (ascii::plainRunLength({bytes, utf8.size()}) == utf8.size()) {
        // Plain ASCII, most text, is the same bytes in every code page we write.
        return std::vector<uint8_t>(bytes, bytes + utf8.size());
    }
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
    std::vector<uint8_t> out;
    std::size_t units = 0;
    JET_TRY(appendJet4Encoded(out, utf8, allowCompression, units));
    return out;
}

Status appendJet4Encoded(std::vector<uint8_t>& out, std::string_view utf8, bool allowCompression,
                         std::size_t& units) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const std::size_t start = out.size();
    if (ascii::plainRunLength({bytes, utf8.size()}) == utf8.size()) {
        // Plain ASCII, most text: one unit a byte, no checks to make.
        units = utf8.size();
        if (allowCompression && utf8.size() > 2) {
            // Sized once and copied into: the marker and the text, each
            // pushed or inserted, cost a library call or more apiece.
            out.resize(start + 2 + utf8.size());
            uint8_t* at = out.data() + start;
            at[0] = 0xFF;
            at[1] = 0xFE;
            std::memcpy(at + 2, bytes, utf8.size());
        } else if (utf8.size() <= kShortText) {
            // Byte by byte: a resize would zero the room through a library
            // call that costs more than these few bytes.
            for (std::size_t i = 0; i < utf8.size(); ++i) {
                out.push_back(bytes[i]);
                out.push_back(0);
            }
        } else {
            out.resize(start + 2 * utf8.size());  // the high bytes stay zero
            uint8_t* at = out.data() + start;
            for (std::size_t i = 0; i < utf8.size(); ++i) at[2 * i] = bytes[i];
        }
        return Status::ok();
    }
    JET_ASSIGN(const TextShape shape, shapeOf(utf8));
    units = shape.units;
    if (shape.startsWithMark) {
        const Status status = appendWithToggles(out, utf8);
        if (!status) out.resize(start);
        return status;
    }
    // Two characters or fewer take no more room plain than compressed.
    if (allowCompression && shape.compressible && shape.units > 2) {
        out.reserve(start + 2 + shape.units);
        out.push_back(0xFF);
        out.push_back(0xFE);
        forEachUnit(utf8, [&](char16_t unit) { out.push_back(static_cast<uint8_t>(unit)); });
        return Status::ok();
    }
    out.reserve(start + 2 * shape.units);
    forEachUnit(utf8, [&](char16_t unit) { appendUnit(out, unit); });
    return Status::ok();
}

std::size_t utf16Length(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (bytes[pos] < 0x80) {
            // A run of ASCII, one unit a character, taken a word at a time.
            std::size_t end = pos + 1;
            while (end + ascii::kWordBytes <= utf8.size() &&
                   !ascii::hasHighByte(ascii::loadWord(bytes + end))) {
                end += ascii::kWordBytes;
            }
            while (end < utf8.size() && bytes[end] < 0x80) ++end;
            units += end - pos;
            pos = end;
            continue;
        }
        char32_t cp = 0;
        if (!utf8::next(utf8, pos, cp)) {
            ++pos;
            ++units;
            continue;
        }
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace jet
