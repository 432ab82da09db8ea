#include "tools/jetdb/json_line.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool isPlainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The high bit of each byte of `word` that a JSON string cannot hold as it
// is (non-ASCII, a control character, a quote, a backslash), exact from the
// first such byte on: the subtractions borrow only into later bytes.
uint64_t unplainBytes(uint64_t word) {
    using jet::ascii::kEveryByte;
    using jet::ascii::kHighBits;
    const uint64_t quotes = word ^ (kEveryByte * '"');
    const uint64_t backslashes = word ^ (kEveryByte * '\\');
    return (word | ((word - kEveryByte * 0x20) & ~word) | ((quotes - kEveryByte) & ~quotes) |
            ((backslashes - kEveryByte) & ~backslashes)) &
           kHighBits;
}

// Where the run of bytes from `from` that a JSON string holds as they are
// ends: sixteen bytes at a time where the processor has SSE2 (every x86-64
// does), else a word at a time. Inline: it runs for every key and string
// value, and for short keys the call costs as much as the scan.
inline size_t plainRunEnd(std::string_view text, size_t from) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t end = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i firstPlain = _mm_set1_epi8(0x20);
    while (end + 16 <= text.size()) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end));
        // Compared as signed bytes, those of 0x80 and up are below 0x20 too.
        const __m128i unplain = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpgt_epi8(firstPlain, chunk));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(unplain));
        if (mask != 0) return end + static_cast<size_t>(std::countr_zero(mask));
        end += 16;
    }
#endif
    while (end + jet::ascii::kWordBytes <= text.size()) {
        const uint64_t unplain = unplainBytes(jet::ascii::loadWord(bytes + end));
        if (unplain != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(unplain)
                                                                       : std::countl_zero(unplain);
            return end + static_cast<size_t>(bit / 8);
        }
        end += jet::ascii::kWordBytes;
    }
    while (end < text.size() && isPlainByte(bytes[end])) ++end;
    return end;
}

// Keys up to this many are checked against each other one by one; past it
// through a hash, so a line of many keys costs no more than its length.
constexpr size_t kKeysComparedDirectly = 16;

// The reading steps return false on a fault, which error_ then explains:
// lines come by the million, and a Result per string and value costs more
// than the reading.
class LineReader {
  public:
    explicit LineReader(std::span<char> line)
        : data_(line.data()), line_(line.data(), line.size()) {}

    jet::Status object(std::vector<JsonMemberView>& members) {
        members.clear();
        if (!readObject(members)) return std::move(error_);
        return jet::Status::ok();
    }

  private:
    bool readObject(std::vector<JsonMemberView>& members) {
        std::unordered_set<std::string_view> keys;
        uint64_t signatures = 0;  // see isRepeated
        skipSpace();
        if (!take('{')) return fail("expected a JSON object '{...}'");
        skipSpace();
        if (!take('}')) {
            while (true) {
                skipSpace();
                if (peek() != '"') return fail("expected a key in double quotes");
                JsonMemberView member;
                const size_t keyAt = at_;
                if (!string(member.key)) return false;
                if (isRepeated(member.key, members, keys, signatures)) {
                    return failAt(keyAt, "the key \"" + std::string(member.key) + "\" comes twice");
                }
                if (!takeAfterSpace(':')) return fail("expected ':' after the key");
                skipSpace();
                if (!scalar(member.value)) return false;
                members.push_back(member);
                // Lines as export writes them have no space between members.
                if (!take(',')) {
                    skipSpace();
                    if (take('}')) break;
                    if (!take(',')) return fail("expected ',' or '}'");
                }
            }
        }
        skipSpace();
        if (at_ != line_.size()) return fail("unexpected text after the object");
        return true;
    }

    // A bit for the key's length and its first and last letters: keys of
    // different bits differ, so most keys of a line are told new without
    // comparing them to those before.
    static uint64_t signatureOf(std::string_view key) {
        if (key.empty()) return 1;
        const auto mix = key.size() + static_cast<unsigned char>(key.front()) +
                         static_cast<unsigned char>(key.back());
        return uint64_t{1} << (mix % 64);
    }

    // Whether `key` came before in `members`; `keys` holds them all once
    // there are more than a few, `signatures` the bits of those there are.
    static bool isRepeated(std::string_view key, const std::vector<JsonMemberView>& members,
                           std::unordered_set<std::string_view>& keys, uint64_t& signatures) {
        if (members.size() < kKeysComparedDirectly) {
            const uint64_t signature = signatureOf(key);
            const bool maybeSeen = (signatures & signature) != 0;
            signatures |= signature;
            if (!maybeSeen) return false;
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
    // take(c) after any space; most lines have none where this is asked.
    bool takeAfterSpace(char c) {
        if (take(c)) return true;
        skipSpace();
        return take(c);
    }
    void skipSpace() {
        while (at_ < line_.size()) {
            const auto c = static_cast<unsigned char>(line_[at_]);
            if (c > ' ' || (c != ' ' && c != '\t' && c != '\r')) return;
            ++at_;
        }
    }
    bool takeWord(std::string_view word) {
        if (line_.size() - at_ < word.size() ||
            std::memcmp(line_.data() + at_, word.data(), word.size()) != 0) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool failAt(size_t at, const std::string& what) {
        error_ =
            jet::Status::invalidArgument("not a line of JSON as jetdb export writes it: " + what +
                                         " at character " + std::to_string(at + 1));
        return false;
    }
    bool fail(const std::string& what) { return failAt(at_, what); }

    bool scalar(JsonScalarView& value) {
        using Kind = JsonKind;
        const char c = peek();
        if (c == '"') {
            value.kind = Kind::String;
            return string(value.text);
        }
        if (takeWord("true")) {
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
        return true;
    }

    bool hex4(uint32_t& value) {
        if (at_ + 4 > line_.size()) return fail("a \\u escape needs four hex digits");
        value = 0;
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
        return true;
    }

    bool escapedCodePoint(char32_t& codePoint) {
        uint32_t first = 0;
        if (!hex4(first)) return false;
        if (first >= 0xDC00 && first <= 0xDFFF) return fail("a lone low surrogate escape");
        if (first < 0xD800 || first > 0xDBFF) {
            codePoint = first;
            return true;
        }
        if (!takeWord("\\u")) return fail("a high surrogate escape without its low half");
        uint32_t second = 0;
        if (!hex4(second)) return false;
        if (second < 0xDC00 || second > 0xDFFF) {
            return fail("a high surrogate escape without its low half");
        }
        codePoint = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        return true;
    }

    // The character an escape stands for, written at `out` (which is never
    // past the escape itself); `length` its length.
    bool unescape(char* out, size_t& length) {
        ++at_;  // the backslash
        const char e = peek();
        ++at_;
        length = 1;
        switch (e) {
            case '"':
            case '\\':
            case '/':
                *out = e;
                return true;
            case 'b':
                *out = '\b';
                return true;
            case 'f':
                *out = '\f';
                return true;
            case 'n':
                *out = '\n';
                return true;
            case 'r':
                *out = '\r';
                return true;
            case 't':
                *out = '\t';
                return true;
            case 'u': {
                char32_t codePoint = 0;
                if (!escapedCodePoint(codePoint)) return false;
                length = jet::utf8::encode(codePoint, out);
                return true;
            }
            default:
                --at_;
                return fail("an unknown escape in a string");
        }
    }

    // The string at at_. Most hold plain ASCII and no escape: their text is
    // found in one scan, and only the others go through the general path.
    bool string(std::string_view& text) {
        const size_t start = at_ + 1;  // after the opening quote
        const size_t end = plainRunEnd(line_, start);
        if (end < line_.size() && line_[end] == '"') {
            text = line_.substr(start, end - start);
            at_ = end + 1;
            return true;
        }
        return anyString(text);
    }

    // Until its first escape a string's text is the line's own bytes; from
    // there on the text is moved up over the escapes as it is read.
    bool anyString(std::string_view& text) {
        ++at_;  // the opening quote
        const size_t start = at_;
        size_t written = at_;  // the text's end; at_ until the first escape
        while (true) {
            if (at_ >= line_.size()) return fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(line_[at_]);
            size_t end = at_;
            if (isPlainByte(c)) {
                end = plainRunEnd(line_, at_ + 1);
            } else if (c == '"') {
                ++at_;
                text = std::string_view(data_ + start, written - start);
                return true;
            } else if (c < 0x20) {
                return fail("a control character inside a string must be escaped");
            } else if (c == '\\') {
                size_t length = 0;
                if (!unescape(data_ + written, length)) return false;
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
    jet::Status error_;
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
