#include "jet/indexes/index_text_key.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "jet/indexes/index_code_tables.h"

namespace jet {
namespace {

using index_codes::CharCode;
using index_codes::CharKind;

constexpr uint32_t kSharpS = 0xDF;
// Closes the crazy flags of a Jet 4 key.
constexpr uint8_t kCrazySuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};

std::string describeChar(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above
// U+10FFFF); nullopt when the text is not UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<uint8_t>(text[i]);
        int length = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        if (text.size() - i < static_cast<size_t>(length)) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return out;
}

// The characters that make the key: the first 255, trailing spaces dropped.
Result<std::u32string> keyCharacters(std::string_view utf8) {
    auto chars = decodeUtf8(utf8);
    if (!chars) return Status::invalidArgument("the text is not valid UTF-8");
    if (chars->size() > kMaxTextKeyChars) chars->resize(kMaxTextKeyChars);
    while (!chars->empty() && chars->back() == U' ') chars->pop_back();
    return std::move(*chars);
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, uint8_t size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void invert(std::vector<uint8_t>& bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

// Half-bytes written high first, as Jet 3 stores accent codes.
class NibbleWriter {
  public:
    void put(uint8_t nibble) {
        nibble &= 0x0F;
        if (high_) {
            bytes_.push_back(static_cast<uint8_t>(nibble << 4));
        } else {
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | nibble);
        }
        high_ = !high_;
    }
    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    bool high_ = true;
};

// Jet 4's accent codes: one entry per character with inline codes up to the
// last accented one (placeholder 02 for the plain ones), and the count of
// characters those entries stand for.
struct ExtraCodes {
    bool started = false;
    std::vector<uint8_t> bytes;
    size_t chars = 0;
    // 1 when an ext-unprintable character opened the list with a byte of its
    // own; unprintable positions do not count that byte.
    size_t unprintablePrefix = 0;

    void fillTo(size_t charPosition) {
        started = true;
        for (; chars < charPosition; ++chars) bytes.push_back(0x02);
    }
};

}  // namespace

Status appendGeneral97TextKey(std::string_view utf8, bool ascending, std::vector<uint8_t>& out) {
    JET_ASSIGN(std::u32string chars, keyCharacters(utf8));
    const size_t start = out.size();
    NibbleWriter accents;
    size_t significantSinceAccent = 0;
    bool sharpSSinceAccent = false;
    for (uint32_t cp : chars) {
        if (cp == 0) {
            // The code list ignores NUL, but Access has been seen storing 10
            // for it; without a file to show the rule, no key is guessed.
            return Status::notSupported(
                "a NUL character in a text key of an Access 97 database is not supported");
        }
        CharCode code = index_codes::general97Code(cp);
        switch (code.kind) {
            case CharKind::Ignored:
                break;
            case CharKind::Simple:
            case CharKind::Significant:
                appendBigEndian(out, code.code, code.codeSize);
                if (code.kind == CharKind::Significant) ++significantSinceAccent;
                if (cp == kSharpS) sharpSSinceAccent = true;
                break;
            case CharKind::International:
                // Access counts 'ß' among the letters before an accent in a
                // way no available file shows; refuse rather than guess.
                if (sharpSSinceAccent) {
                    return Status::notSupported(
                        "'\xC3\x9F' followed by an accented letter in a text key of an Access 97 "
                        "database is not supported");
                }
                appendBigEndian(out, code.code, code.codeSize);
                if (accents.empty()) accents.put(0);
                for (; significantSinceAccent > 0; --significantSinceAccent) accents.put(2);
                accents.put(static_cast<uint8_t>(code.extra));
                break;
            case CharKind::Unprintable:
            case CharKind::UnprintableExt:
            case CharKind::InternationalExt:
                // The General 97 list has none of these.
                return Status::notSupported("character " + describeChar(cp) +
                                            " has no Access 97 sort code");
        }
    }
    if (accents.empty()) {
        out.push_back(0x00);
    } else {
        accents.put(0);
        out.insert(out.end(), accents.bytes().begin(), accents.bytes().end());
    }
    if (!ascending) invert(out, start);
    return Status::ok();
}

Status appendGeneralLegacyTextKey(std::string_view utf8, std::vector<uint8_t>& out) {
    JET_ASSIGN(std::u32string chars, keyCharacters(utf8));
    ExtraCodes extra;
    std::vector<uint8_t> unprintables;
    std::vector<uint8_t> crazyFlags;
    bool anyCrazy = false;
    size_t inlineChars = 0;  // characters that wrote inline codes so far
    for (uint32_t cp : chars) {
        if (cp > 0xFFFF) {
            return Status::notSupported("character " + describeChar(cp) +
                                        " lies beyond the characters Access can sort");
        }
        CharCode code = index_codes::generalLegacyCode(cp);
        const size_t position = inlineChars;
        switch (code.kind) {
            case CharKind::Ignored:
                break;
            case CharKind::Simple:
            case CharKind::Significant:
                appendBigEndian(out, code.code, code.codeSize);
                ++inlineChars;
                break;
            case CharKind::International:
            case CharKind::InternationalExt:
                appendBigEndian(out, code.code, code.codeSize);
                ++inlineChars;
                if (code.extraSize > 0) {
                    extra.fillTo(position);
                    appendBigEndian(extra.bytes, code.extra, code.extraSize);
                    ++extra.chars;
                }
                if (code.kind == CharKind::InternationalExt) {
                    anyCrazy = true;
                    crazyFlags.push_back(code.crazy);
                }
                break;
            case CharKind::UnprintableExt: {
                // Modifies the previous accent code instead of adding one.
                auto modifier = static_cast<uint8_t>(code.code);
                if (modifier == 0) break;
                extra.fillTo(position);
                if (!extra.bytes.empty()) {
                    extra.bytes.back() = static_cast<uint8_t>(extra.bytes.back() + modifier);
                } else {
                    extra.bytes.push_back(modifier);
                    extra.unprintablePrefix = 1;
                }
                break;
            }
            case CharKind::Unprintable: {
                // Its place is counted in accent-code bytes once that list
                // exists, including entries it has yet to be filled up with.
                size_t place = position;
                if (extra.started) {
                    place = extra.bytes.size() + (position - extra.chars) - extra.unprintablePrefix;
                }
                auto marker = static_cast<uint32_t>((7 + 4 * place) | 0x8000);
                appendBigEndian(unprintables, marker, 2);
                unprintables.push_back(0x06);
                appendBigEndian(unprintables, code.code, code.codeSize);
                break;
            }
        }
    }
    out.push_back(0x01);
    while (!extra.bytes.empty() && extra.bytes.back() <= 0x02) extra.bytes.pop_back();
    out.insert(out.end(), extra.bytes.begin(), extra.bytes.end());
    if (anyCrazy || !unprintables.empty()) {
        out.push_back(0x01);
        out.push_back(0x01);
        if (anyCrazy) {
            // Trailing flags of 3 carry nothing; the suffix is written even
            // when no flag is left.
            while (!crazyFlags.empty() && crazyFlags.back() == 3) crazyFlags.pop_back();
            for (size_t i = 0; i < crazyFlags.size(); i += 3) {
                uint8_t packed = 0x80;
                for (size_t k = 0; k < 3 && i + k < crazyFlags.size(); ++k) {
                    packed = static_cast<uint8_t>(packed | (crazyFlags[i + k] << (4 - 2 * k)));
                }
                out.push_back(packed);
            }
            out.insert(out.end(), std::begin(kCrazySuffix), std::end(kCrazySuffix));
            if (!unprintables.empty()) out.push_back(0xFF);
        }
        if (!unprintables.empty()) {
            out.push_back(0x01);
            out.insert(out.end(), unprintables.begin(), unprintables.end());
        }
    }
    out.push_back(0x00);
    return Status::ok();
}

}  // namespace jet
