/*
 * Turns column values into JSON text for export. appendJsonString walks the UTF-8 input and sorts
 * each position into one of four cases: a run of plain ASCII copied in bulk, a quote or backslash
 * escaped with a backslash, a control byte escaped, or a multi-byte sequence copied when valid and
 * replaced when not. appendJsonValue asks exportForm how a value is written and wraps it as null,
 * a bare literal or a string.
 */
#include "tools/jetdb/json_value.h"

#include "jet/codec/ascii_words.h"
#include "jet/codec/utf8.h"

namespace jetdb {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void appendEscapedControl(std::string& out, unsigned char c) {
    switch (c) {
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Eight bytes that a JSON string holds as they are: ASCII, no control
// character, no quote and no backslash.
bool isPlainWord(uint64_t word) {
    return !jet::ascii::hasHighByte(word) && !jet::ascii::hasByteBelow(word, 0x20) &&
           !jet::ascii::hasByte(word, '"') && !jet::ascii::hasByte(word, '\\');
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    size_t i = 0;
    char32_t codePoint = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The first byte is tested alone; the word loop then only has to extend the run. For 20
        // plain letters, end goes 1, then 9, then 17 by words, since 17 + 8 > 20; the byte loop
        // then takes 17, 18 and 19, so end is 20 and the whole text goes out in one append.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // Plain ASCII runs are copied in one piece.
            size_t end = i + 1;
            while (end + jet::ascii::kWordBytes <= utf8.size() &&
                   isPlainWord(
                       jet::ascii::loadWord(reinterpret_cast<const uint8_t*>(utf8.data()) + end))) {
                end += jet::ascii::kWordBytes;
            }
            // Picks up the bytes that are left once fewer than a word remain, or where a word held
            // one byte that needs escaping.
            while (end < utf8.size()) {
                const auto next = static_cast<unsigned char>(utf8[end]);
                if (next < 0x20 || next >= 0x80 || next == '"' || next == '\\') break;
                ++end;
            }
            out.append(utf8.substr(i, end - i));
            i = end;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            appendEscapedControl(out, c);
            ++i;
        } else if (size_t end = i; jet::utf8::next(utf8, end, codePoint)) {
            out.append(utf8.substr(i, end - i));
            i = end;
        } else {
            out += kReplacementCharacter;
            ++i;
        }
    }
    out += '"';
}

ValueFit appendJsonValue(std::string& out, const jet::Value& value, std::string& scratch) {
    const ExportForm form = exportForm(value, scratch);
    switch (form.kind) {
        case ExportForm::Kind::None:
            out += "null";
            break;
        case ExportForm::Kind::Literal:
            out += form.text;
            break;
        case ExportForm::Kind::Text:
            appendJsonString(out, form.text);
            break;
    }
    return form.fit;
}

// For a single value: the scratch string is made and dropped on each call.
ValueFit appendJsonValue(std::string& out, const jet::Value& value) {
    std::string scratch;
    return appendJsonValue(out, value, scratch);
}

}  // namespace jetdb
