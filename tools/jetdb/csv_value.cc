#include "tools/jetdb/csv_value.h"

#include "jet/codec/utf8.h"

namespace jetdb {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The text with every byte that is not part of valid UTF-8 as U+FFFD, as the
// JSON Lines export writes it.
std::string validUtf8(std::string_view text) {
    std::string valid;
    size_t i = 0;
    char32_t codePoint = 0;
    while (i < text.size()) {
        size_t end = i;
        if (jet::utf8::next(text, end, codePoint)) {
            valid.append(text.substr(i, end - i));
            i = end;
        } else {
            valid += kReplacementCharacter;
            ++i;
        }
    }
    return valid;
}

// A field in quotes where it holds a comma, a quote or a line break, and
// when empty (an empty text, not no value).
void appendValidCsvText(std::string& out, std::string_view text, bool quoted) {
    if (!quoted) {
        out += text;
        return;
    }
    out += '"';
    for (size_t start = 0;;) {
        const size_t quote = text.find('"', start);
        out += text.substr(start, quote == std::string_view::npos ? quote : quote + 1 - start);
        if (quote == std::string_view::npos) break;
        out += '"';
        start = quote + 1;
    }
    out += '"';
}

}  // namespace

void appendCsvText(std::string& out, std::string_view utf8) {
    // One pass over the bytes tells both what needs quotes and whether all is ASCII.
    bool quoted = utf8.empty();
    bool ascii = true;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        } else if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quoted = true;
        }
    }
    if (ascii || jet::utf8::firstInvalidByte(utf8) == std::string_view::npos) {
        appendValidCsvText(out, utf8, quoted);
    } else {
        appendValidCsvText(out, validUtf8(utf8), quoted);
    }
}

ValueFit appendCsvValue(std::string& out, const jet::Value& value, std::string& scratch) {
    const ExportForm form = exportForm(value, scratch);
    switch (form.kind) {
        case ExportForm::Kind::None:
            break;
        case ExportForm::Kind::Literal:
            out += form.text;  // digits, signs, points, letters: never quoted
            break;
        case ExportForm::Kind::Text:
            appendCsvText(out, form.text);
            break;
    }
    return form.fit;
}

}  // namespace jetdb
