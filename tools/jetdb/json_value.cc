#include "tools/jetdb/json_value.h"

#include <charconv>
#include <type_traits>

#include "jet/ascii_words.h"
#include "jet/utf8.h"
#include "tools/jetdb/base64.h"
#include "tools/jetdb/value_text.h"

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

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // 24 characters hold any 64-bit integer
    out.append(buffer, end);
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
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // Plain ASCII runs are copied in one piece.
            size_t end = i + 1;
            while (end + jet::ascii::kWordBytes <= utf8.size() &&
                   isPlainWord(
                       jet::ascii::loadWord(reinterpret_cast<const uint8_t*>(utf8.data()) + end))) {
                end += jet::ascii::kWordBytes;
            }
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

JsonFit appendJsonValue(std::string& out, const jet::Value& value) {
    return std::visit(
        [&out](const auto& v) -> JsonFit {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, jet::Null>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t>) {
                appendInteger(out, v);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                auto text = std::is_same_v<T, float> ? formatSingle(static_cast<float>(v))
                                                     : formatDouble(static_cast<double>(v));
                if (!text) {
                    out += "null";
                    return JsonFit::NotANumber;
                }
                out += *text;
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                out += formatCurrency(v);
            } else if constexpr (std::is_same_v<T, jet::Numeric>) {
                out += formatNumeric(v);
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                if (auto text = formatDateTime(v)) {
                    appendJsonString(out, *text);
                } else if (auto days = formatDouble(v.days)) {
                    out += *days;
                    return JsonFit::DateAsDayCount;
                } else {
                    out += "null";
                    return JsonFit::NotANumber;
                }
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                appendJsonString(out, formatGuid(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendJsonString(out, v);
            } else if constexpr (std::is_same_v<T, jet::Bytes>) {
                out += '"';
                appendBase64(out, v);
                out += '"';
            } else {
                static_assert(sizeof(T) == 0, "every kind of value needs a JSON form");
            }
            return JsonFit::Exact;
        },
        value);
}

}  // namespace jetdb
