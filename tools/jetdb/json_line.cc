#include "tools/jetdb/json_line.h"

#include <algorithm>
#include <string>
#include <unordered_set>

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

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class LineReader {
  public:
    explicit LineReader(std::string_view line) : line_(line) {}

    jet::Result<std::vector<JsonMember>> object() {
        std::vector<JsonMember> members;
        // Hashed: a line of many keys costs no more than its length.
        std::unordered_set<std::string> keys;
        skipSpace();
        if (!take('{')) return fail("expected a JSON object '{...}'");
        skipSpace();
        if (!take('}')) {
            while (true) {
                skipSpace();
                if (peek() != '"') return fail("expected a key in double quotes");
                JsonMember member;
                const size_t keyAt = at_;
                JET_ASSIGN(member.key, string());
                if (!keys.insert(member.key).second) {
                    return failAt(keyAt, "the key \"" + member.key + "\" comes twice");
                }
                skipSpace();
                if (!take(':')) return fail("expected ':' after the key");
                skipSpace();
                JET_ASSIGN(member.value, scalar());
                members.push_back(std::move(member));
                skipSpace();
                if (take('}')) break;
                if (!take(',')) return fail("expected ',' or '}'");
            }
        }
        skipSpace();
        if (at_ != line_.size()) return fail("unexpected text after the object");
        return members;
    }

  private:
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

    jet::Result<JsonScalar> scalar() {
        JsonScalar value;
        const char c = peek();
        if (c == '"') {
            value.kind = JsonScalar::Kind::String;
            JET_ASSIGN(value.text, string());
        } else if (takeWord("true")) {
            value = {JsonScalar::Kind::Bool, "true"};
        } else if (takeWord("false")) {
            value = {JsonScalar::Kind::Bool, "false"};
        } else if (takeWord("null")) {
            value = {JsonScalar::Kind::Null, ""};
        } else if (c == '{' || c == '[') {
            return fail("a nested object or array has no column to go into");
        } else if (size_t length = numberLength(line_.substr(at_)); length > 0) {
            value = {JsonScalar::Kind::Number, std::string(line_.substr(at_, length))};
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

    jet::Result<std::string> string() {
        ++at_;  // the opening quote
        std::string out;
        while (true) {
            if (at_ >= line_.size()) return fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(line_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20) return fail("a control character inside a string must be escaped");
            if (c == '\\') {
                ++at_;
                const char e = peek();
                ++at_;
                switch (e) {
                    case '"':
                    case '\\':
                    case '/':
                        out += e;
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        JET_ASSIGN(char32_t codePoint, escapedCodePoint());
                        appendUtf8(out, codePoint);
                        break;
                    }
                    default:
                        --at_;
                        return fail("an unknown escape in a string");
                }
                continue;
            }
            if (c < 0x80) {
                // A run of plain characters goes in at once.
                size_t end = at_ + 1;
                while (end < line_.size()) {
                    const auto d = static_cast<unsigned char>(line_[end]);
                    if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
                    ++end;
                }
                out.append(line_.substr(at_, end - at_));
                at_ = end;
                continue;
            }
            size_t end = at_;
            char32_t codePoint = 0;
            if (!jet::utf8::next(line_, end, codePoint)) return fail("bytes that are not UTF-8");
            out.append(line_.substr(at_, end - at_));
            at_ = end;
        }
    }

    std::string_view line_;
    size_t at_ = 0;
};

}  // namespace

jet::Result<std::vector<JsonMember>> parseJsonObjectLine(std::string_view line) {
    return LineReader(line).object();
}

bool isJsonNumber(std::string_view text) {
    return !text.empty() && numberLength(text) == text.size();
}

}  // namespace jetdb
