/*
 * Tests the JSON writers. appendJsonString quotes and escapes text and repairs bytes that are not
 * UTF-8. appendJsonValue writes each value type and returns a ValueFit telling whether the written
 * form is exact.
 */
#include "tools/jetdb/json_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace jetdb {
namespace {

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonString, EscapesWhatJsonRequires) {
    struct Case {
        std::string_view text;
        std::string_view json;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"", R"("")"},
        {"Orsk Raider", R"("Orsk Raider")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"line1\r\nline2\ttab", R"("line1\r\nline2\ttab")"},
        {"\b\f", R"("\b\f")"},
        {"a\0b"sv, R"("a\u0000b")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"\x7f/", "\"\x7f/\""},  // DEL and the slash need no escape
        {"ääkkösiä Мир 漢字 🂡", R"("ääkkösiä Мир 漢字 🂡")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

// Plain stretches are copied several bytes at a time: a character that needs
// escaping must be found wherever it falls in a long text.
TEST(JsonString, EscapesACharacterAtEveryPositionOfALongText) {
    constexpr std::size_t kLength = 20;
    struct Case {
        std::string_view character;
        std::string_view json;
    };
    const Case cases[] = {
        {"\"", "\\\""},      {"\\", "\\\\"},   {"\n", "\\n"},
        {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}, {"é", "é"},
    };
    for (std::size_t at = 0; at <= kLength; ++at) {
        for (const auto& c : cases) {
            const std::string before(at, 'x');
            const std::string after(kLength - at, 'y');
            const std::string text = before + std::string(c.character) + after;
            EXPECT_EQ(jsonString(text), "\"" + before + std::string(c.json) + after + "\"")
                << c.json << " at " << at;
        }
    }
}

// Whatever bytes come in, what goes out is valid UTF-8: each byte that is not
// part of a well-formed sequence becomes U+FFFD.
TEST(JsonString, ReplacesInvalidUtf8) {
    // Each bad byte is replaced on its own, so a three-byte surrogate gives three replacements,
    // while the 'x' after a broken lead byte is kept as it is.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string_view text;
        std::string json;
    };
    const Case cases[] = {
        {"\xff", "\"" + fffd + "\""},
        {"a\xc3", "\"a" + fffd + "\""},                                 // cut short
        {"\xc3x", "\"" + fffd + "x\""},                                 // missing continuation
        {"\xc0\xaf", "\"" + fffd + fffd + "\""},                        // overlong '/'
        {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // beyond U+10FFFF
        {"\x80", "\"" + fffd + "\""},                                   // stray continuation
        {"\xf0\x9f\x82\xa1", "\"\xf0\x9f\x82\xa1\""},                   // valid four-byte form
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json);
}

TEST(JsonValue, WritesEachTypeInItsForm) {
    struct Case {
        jet::Value value;
        std::string json;
    };
    // In the expected text, the first three groups come out byte-reversed in upper-case hex, so
    // bytes 6a 27 39 8e open as 8E39276A.
    const jet::Guid guid{{0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91,
                          0x1d, 0x84, 0x38, 0xdd}};
    // Integers and doubles are bare numbers, 1.1f is written as 1.1, and Currency 35000 as 3.5000
    // with four decimals. DateTime, GUID, text and binary become JSON strings, and empty binary
    // gives "".
    const Case cases[] = {
        {jet::Null{}, "null"},
        {true, "true"},
        {false, "false"},
        {uint8_t{255}, "255"},
        {int16_t{-32768}, "-32768"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
        {1.1f, "1.1"},
        {444.555, "444.555"},
        {jet::Currency{35000}, "3.5000"},
        {jet::Numeric{true, 12345, 18, 2}, "-123.45"},
        {jet::DateTime{29932}, R"("1981-12-12 00:00:00")"},
        {guid, R"("{8E39276A-BCA8-4AC4-891E-49911D8438DD}")"},
        {std::string("Deploy \"now\""), R"("Deploy \"now\"")"},
        {jet::Bytes{0x00, 0x01, 0x02, 0xff}, R"("AAEC/w==")"},
        {jet::Bytes{}, R"("")"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(appendJsonValue(out, c.value), ValueFit::Exact) << c.json;
        EXPECT_EQ(out, c.json);
    }
}

// Values Access cannot hold still give valid JSON, and the caller learns of it.
TEST(JsonValue, ReportsValuesWithoutAnExactForm) {
    struct Case {
        jet::Value value;
        std::string json;
        ValueFit fit;
    };
    // NaN and infinities become null. A DateTime outside its range becomes its bare day count,
    // e.g. -657434.5 - 1e6 is written as -1657434.5.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "null", ValueFit::NotANumber},
        {-std::numeric_limits<double>::infinity(), "null", ValueFit::NotANumber},
        {jet::DateTime{1e7}, "1e+07", ValueFit::DateAsDayCount},
        {jet::DateTime{-657434.5 - 1e6}, "-1657434.5", ValueFit::DateAsDayCount},
        {jet::DateTime{std::numeric_limits<double>::quiet_NaN()}, "null", ValueFit::NotANumber},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(appendJsonValue(out, c.value), c.fit) << c.json;
        EXPECT_EQ(out, c.json);
    }
}

}  // namespace
}  // namespace jetdb
