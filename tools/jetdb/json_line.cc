#include "tools/jetdb/json_line.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "jet/codec/ascii_words.h"
#include "jet/codec/utf8.h"

namespace jetdb {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the JSON number at the start of `text`, 0 when there is none.
size_t numberLength(std::string_view text) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return 0;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

// Writes the UTF-8 form of `c` at `out`, returning its length.
size_t putUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Eight bytes that a JSON string holds as they are: ASCII, no control
// character, no quote and no backslash.
bool isPlainWord(uint64_t word) {
    return !jet::ascii::hasHighByte(word) && !jet::ascii::hasByteBelow(word, 0x20) &&
           !jet::ascii::hasByte(word, '"') && !jet::ascii::hasByte(word, '\\');
}

bool isPlainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Keys up to this many are checked against each other one by one; past it
// through a hash, so a line of many keys costs no more than its length.
constexpr size_t kKeysComparedDirectly = 16;

class LineReader {
  public:
    explicit LineReader(std::span<char> line)
        : data_(line.data()), line_(line.data(), line.size()) {}

    jet::Status object(std::vector<JsonMemberView>& members) {
        members.clear();
        std::unordered_set<std::string_view> keys;
        skipSpace();
        if (!take('{')) return fail("expected a JSON object '{...}'");
        skipSpace();
        if (!take('}')) {
            while (true) {
                skipSpace();
                if (peek() != '"') return fail("expected a key in double quotes");
                JsonMemberView member;
                const size_t keyAt = at_;
                JET_ASSIGN(member.key, string());
                if (isRepeated(member.key, members, keys)) {
                    return failAt(keyAt, "the key \"" + std::string(member.key) + "\" comes twice");
                }
                skipSpace();
                if (!take(':')) return fail("expected ':' after the key");
                skipSpace();
                JET_ASSIGN(member.value, scalar());
                members.push_back(member);
                skipSpace();
                if (take('}')) break;
                if (!take(',')) return fail("expected ',' or '}'");
            }
        }
        skipSpace();
        if (at_ != line_.size()) return fail("unexpected text after the object");
        return jet::Status::ok();
    }

  private:
    // Whether `key` came before in `members`; `keys` holds them all once
    // there are more than a few.
    static bool isRepeated(std::string_view key, const std::vector<JsonMemberView>& members,
                           std::unordered_set<std::string_view>& keys) {
        if (members.size() < kKeysComparedDirectly) {
            return std::any_of(members.begin(), members.end(),
                               [&](const JsonMemberView& m) { return m.key == key; });
        }
        if (keys.empty()) {
            for (const auto& m : members) keys.insert(m.key);
        }
        return !keys.insert(key).second;
    }

    char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }
    bool take(char c) {
        if (peek() != c || at_ >= line_.size()) return false;
        ++at_;
        return true;
    }
    void skipSpace() {
        while (at_ < line_.size() &&
               (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r')) {
            ++at_;
        }
    }
    bool takeWord(std::string_view word) {
        if (line_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    jet::Status failAt(size_t at, const std::string& what) const {
        return jet::Status::invalidArgument("not a line of JSON as jetdb export writes it: " +
                                            what + " at character " + std::to_string(at + 1));
    }
    jet::Status fail(const std::string& what) const { return failAt(at_, what); }

    jet::Result<JsonScalarView> scalar() {
        using Kind = JsonKind;
        JsonScalarView value;
        const char c = peek();
        if (c == '"') {
            value.kind = Kind::String;
            JET_ASSIGN(value.text, string());
        } else if (takeWord("true")) {
            value = {Kind::Bool, "true"};
        } else if (takeWord("false")) {
            value = {Kind::Bool, "false"};
        } else if (takeWord("null")) {
            value = {Kind::Null, ""};
        } else if (c == '{' || c == '[') {
            return fail("a nested object or array has no column to go into");
        } else if (size_t length = numberLength(line_.substr(at_)); length > 0) {
            value = {Kind::Number, line_.substr(at_, length)};
            at_ += length;
        } else {
            return fail("expected a string, a number, true, false or null");
        }
        return value;
    }

    jet::Result<uint32_t> hex4() {
        if (at_ + 4 > line_.size()) return fail("a \\u escape needs four hex digits");
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = line_[at_ + i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return fail("a \\u escape needs four hex digits");
            }
            value = value * 16 + digit;
        }
        at_ += 4;
        return value;
    }

    jet::Result<char32_t> escapedCodePoint() {
        JET_ASSIGN(uint32_t first, hex4());
        if (first >= 0xDC00 && first <= 0xDFFF) return fail("a lone low surrogate escape");
        if (first < 0xD800 || first > 0xDBFF) return static_cast<char32_t>(first);
        if (!takeWord("\\u")) return fail("a high surrogate escape without its low half");
        JET_ASSIGN(uint32_t second, hex4());
        if (second < 0xDC00 || second > 0xDFFF) {
            return fail("a high surrogate escape without its low half");
        }
        return static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    }

    // The character an escape stands for, written at `out` (which is never
    // past the escape itself); its length.
    jet::Result<size_t> unescape(char* out) {
        ++at_;  // the backslash
        const char e = peek();
        ++at_;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                *out = e;
                return 1;
            case 'b':
                *out = '\b';
                return 1;
            case 'f':
                *out = '\f';
                return 1;
            case 'n':
                *out = '\n';
                return 1;
            case 'r':
                *out = '\r';
                return 1;
            case 't':
                *out = '\t';
                return 1;
            case 'u': {
                JET_ASSIGN(char32_t codePoint, escapedCodePoint());
                return putUtf8(out, codePoint);
            }
            default:
                --at_;
                return fail("an unknown escape in a string");
        }
    }

    // The string's text. Until its first escape it is the line's own bytes;
    // from there on the text is moved up over the escapes as it is read.
    jet::Result<std::string_view> string() {
        ++at_;  // the opening quote
        const size_t start = at_;
        size_t written = at_;  // the text's end; at_ until the first escape
        const auto* bytes = reinterpret_cast<const uint8_t*>(line_.data());
        while (true) {
            if (at_ >= line_.size()) return fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(line_[at_]);
            size_t end = at_;
            if (isPlainByte(c)) {
                // A run of plain characters, a word at a time.
                end = at_ + 1;
                while (end + jet::ascii::kWordBytes <= line_.size() &&
                       isPlainWord(jet::ascii::loadWord(bytes + end))) {
                    end += jet::ascii::kWordBytes;
                }
                while (end < line_.size() && isPlainByte(static_cast<unsigned char>(line_[end]))) {
                    ++end;
                }
            } else if (c == '"') {
                ++at_;
                return std::string_view(data_ + start, written - start);
            } else if (c < 0x20) {
                return fail("a control character inside a string must be escaped");
            } else if (c == '\\') {
                JET_ASSIGN(const size_t length, unescape(data_ + written));
                written += length;
                continue;
            } else {
                char32_t codePoint = 0;
                if (!jet::utf8::next(line_, end, codePoint)) {
                    return fail("bytes that are not UTF-8");
                }
            }
            if (written != at_) std::memmove(data_ + written, data_ + at_, end - at_);
            written += end - at_;
            at_ = end;
        }
    }

    char* data_;
    std::string_view line_;
    size_t at_ = 0;
};

}  // namespace

jet::Result<std::vector<JsonMember>> parseJsonObjectLine(std::string_view line) {
    std::string text(line);
    std::vector<JsonMemberView> views;
    if (auto status = parseJsonObjectInPlace(text, views); !status) return status;
    std::vector<JsonMember> members;
    members.reserve(views.size());
    for (const auto& view : views) {
        members.push_back({std::string(view.key), {view.value.kind, std::string(view.value.text)}});
    }
    return members;
}

jet::Status parseJsonObjectInPlace(std::span<char> line, std::vector<JsonMemberView>& members) {
    return LineReader(line).object(members);
}

bool isJsonNumber(std::string_view text) {
    return !text.empty() && numberLength(text) == text.size();
}

}  // namespace jetdb
