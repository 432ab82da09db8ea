// Text to and from Jet's storage: the Jet 3 code page and Jet 4's UTF-16 with
// its compressed form.
#include "jet/codec/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string utf8Of(std::u32string_view text) {
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// --- Jet 3: code page 1252 ---------------------------------------------------

TEST(CodePage1252, EveryByteReadsAndWritesBackUnchanged) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    const std::string text = jet::decodeCodePage(all, 1252);
    auto back = jet::encodeCodePage(text, 1252);
    ASSERT_TRUE(back.isOk()) << back.status().message();
    EXPECT_EQ(*back, all);
}

TEST(CodePage1252, BytesMapToTheirCharacters) {
    struct Case {
        uint8_t byte;
        char32_t character;
    };
    const Case cases[] = {
        {0x41, U'A'},
        {0x80, U'\u20AC'},  // euro sign
        {0x8A, U'\u0160'},
        {0x96, U'\u2013'},  // en dash
        {0x9F, U'\u0178'},
        {0xE9, U'\u00E9'},
        {0xFF, U'\u00FF'},
        // Undefined in the code page, kept 1:1 as Access files have them.
        {0x81, U'\u0081'},
        {0x8D, U'\u008D'},
        {0x8F, U'\u008F'},
        {0x90, U'\u0090'},
        {0x9D, U'\u009D'},
    };
    for (const Case& c : cases) {
        const Bytes byte = {c.byte};
        EXPECT_EQ(jet::decodeCodePage(byte, 1252), utf8Of(std::u32string(1, c.character)))
            << "byte " << int(c.byte);
    }
}

TEST(CodePage1252, RefusesWhatItCannotHoldNamingTheCharacter) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {utf8Of(U"Zar\u0416a"), "'\u0416' (U+0416) cannot be stored in code page 1252"},
        {utf8Of(U"\u0080"), "U+0080 cannot be stored"},  // a control 1252 has no byte for
        {utf8Of(U"\U0001F600"), "U+1F600"},
        {"ok\xC3", "not valid UTF-8 (at byte 2)"},
        {"\xED\xA0\x80", "not valid UTF-8"},  // an encoded surrogate
        {"\xC0\xAF", "not valid UTF-8"},      // an overlong '/'
    };
    for (const Case& c : cases) {
        auto encoded = jet::encodeCodePage(c.text, 1252);
        ASSERT_FALSE(encoded.isOk()) << c.text;
        EXPECT_EQ(encoded.status().code(), jet::Status::Code::InvalidArgument);
        EXPECT_NE(encoded.status().message().find(c.message), std::string::npos)
            << encoded.status().message();
    }
}

// Any other code page: ASCII as is, other bytes kept as Latin-1 so nothing is
// lost in reading; writing takes only ASCII and says why.
TEST(OtherCodePages, ReadAsLatin1AndWriteOnlyAscii) {
    const Bytes bytes = {'a', 0x80, 0xC0, 0xFF};
    EXPECT_EQ(jet::decodeCodePage(bytes, 1251), utf8Of(U"a\u0080\u00C0\u00FF"));

    auto ascii = jet::encodeCodePage("Plain text 123", 1251);
    ASSERT_TRUE(ascii.isOk());
    EXPECT_EQ(*ascii,
              Bytes({'P', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't', ' ', '1', '2', '3'}));

    auto accented = jet::encodeCodePage(utf8Of(U"caf\u00E9"), 1251);
    ASSERT_FALSE(accented.isOk());
    EXPECT_EQ(accented.status().code(), jet::Status::Code::InvalidArgument);
    EXPECT_NE(accented.status().message().find("code page 1251"), std::string::npos)
        << accented.status().message();
    EXPECT_NE(accented.status().message().find("U+00E9"), std::string::npos);
}

// --- Jet 4: UTF-16LE and the compressed form ----------------------------------

TEST(Jet4Text, Decodes) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::u32string text;
    };
    const Case cases[] = {
        {"empty", {}, U""},
        {"plain", {0x61, 0x00, 0x62, 0x00}, U"ab"},
        {"plain beyond Latin-1", {0x16, 0x04, 0xAC, 0x20}, U"\u0416\u20AC"},
        {"plain, ASCII up to the last character",
         {0x61, 0x00, 0x62, 0x00, 0xE9, 0x00},
         U"ab\u00E9"},
        {"plain, ASCII low byte under a high one", {0x61, 0x00, 0x62, 0x01}, U"a\u0162"},
        {"compressed", {0xFF, 0xFE, 0x61, 0x62, 0x63, 0xE9}, U"abc\u00E9"},
        {"compressed, empty", {0xFF, 0xFE}, U""},
        {"compressed, then two-byte after a toggle",
         {0xFF, 0xFE, 0x61, 0x00, 0x16, 0x04, 0x00, 0x62},
         U"a\u0416b"},
        {"ends in two-byte mode", {0xFF, 0xFE, 0x00, 0x16, 0x04}, U"\u0416"},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, U"\U0001F600"},
        {"lone high surrogate", {0x3D, 0xD8, 0x61, 0x00}, U"\uFFFDa"},
        {"lone low surrogate", {0x00, 0xDE}, U"\uFFFD"},
        {"odd trailing byte", {0x61, 0x00, 0x62}, U"a\uFFFD"},
        {"odd byte in two-byte mode", {0xFF, 0xFE, 0x00, 0x16}, U"\uFFFD"},
        {"toggle as the last byte", {0xFF, 0xFE, 0x61, 0x00}, U"a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jet::decodeJet4Text(c.bytes), utf8Of(c.text)) << c.what;
    }
}

// Runs of plain characters are taken several bytes at a time: a character
// that ends the run must be found wherever it falls in a long text.
TEST(Jet4Text, LongTextWithAnOtherCharacterAtEveryPosition) {
    constexpr std::size_t kLength = 24;
    for (std::size_t at = 0; at <= kLength; ++at) {
        const std::u32string before(at, U'a');
        const std::u32string after(kLength - at, U'b');
        struct Case {
            const char* what;
            Bytes inserted;
            std::u32string text;
        };
        const Case cases[] = {
            {"Latin-1 letter", {0xE9}, U"\u00E9"},
            {"DEL", {0x7F}, U"\u007F"},
            {"two-byte character between toggles", {0x00, 0x16, 0x04, 0x00}, U"\u0416"},
            {"empty two-byte stretch", {0x00, 0x00}, U""},
        };
        for (const Case& c : cases) {
            Bytes bytes = {0xFF, 0xFE};
            bytes.insert(bytes.end(), at, 'a');
            bytes.insert(bytes.end(), c.inserted.begin(), c.inserted.end());
            bytes.insert(bytes.end(), kLength - at, 'b');
            EXPECT_EQ(jet::decodeJet4Text(bytes), utf8Of(before + c.text + after))
                << c.what << " at " << at;
        }
        Bytes codePage(at, 'a');
        codePage.push_back(0x80);
        codePage.insert(codePage.end(), kLength - at, 'b');
        EXPECT_EQ(jet::decodeCodePage(codePage, 1252), utf8Of(before + U"\u20AC" + after))
            << "code page 1252, euro sign at " << at;
    }
}

// A high surrogate just before a compressed run has no partner.
TEST(Jet4Text, HighSurrogateBeforeACompressedRunIsReplaced) {
    const Bytes bytes = {0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'a', 'b',
                         'c',  'd',  'e',  'f',  'g',  'h',  'i', 'j'};
    EXPECT_EQ(jet::decodeJet4Text(bytes), utf8Of(U"\uFFFDabcdefghij"));
}

// Access compresses text when the column allows it, every character lies in
// U+0001-U+00FF and there are more than two characters.
TEST(Jet4Text, CompressesExactlyWhenAccessDoes) {
    struct Case {
        std::u32string text;
        bool allow;
        Bytes bytes;
    };
    const Case cases[] = {
        {U"abc", true, {0xFF, 0xFE, 'a', 'b', 'c'}},
        {U"abc", false, {'a', 0, 'b', 0, 'c', 0}},
        {U"ab", true, {'a', 0, 'b', 0}},
        {U"", true, {}},
        {U"d\u00E9j\u00E0", true, {0xFF, 0xFE, 'd', 0xE9, 'j', 0xE0}},
        {U"\u20AC10", true, {0xAC, 0x20, '1', 0, '0', 0}},
        {std::u32string(U"a\0bc", 4), true, {'a', 0, 0, 0, 'b', 0, 'c', 0}},
        {U"\U0001F600", true, {0x3D, 0xD8, 0x00, 0xDE}},
    };
    for (const Case& c : cases) {
        auto encoded = jet::encodeJet4Text(utf8Of(c.text), c.allow);
        ASSERT_TRUE(encoded.isOk()) << encoded.status().message();
        EXPECT_EQ(*encoded, c.bytes) << utf8Of(c.text) << " allow " << c.allow;
        EXPECT_EQ(jet::decodeJet4Text(*encoded), utf8Of(c.text));
    }
}

// A text starting with U+FEFF would read back as the compression marker; it
// is written compressed with toggles, or refused when a reader could not
// tell its two-byte characters from toggles.
TEST(Jet4Text, TextStartingWithByteOrderMarkSurvives) {
    for (const std::u32string text : {U"\uFEFF", U"\uFEFFabc", U"\uFEFF\u0416x\u20AC"}) {
        for (const bool allow : {true, false}) {
            auto encoded = jet::encodeJet4Text(utf8Of(text), allow);
            ASSERT_TRUE(encoded.isOk()) << encoded.status().message();
            EXPECT_EQ(jet::decodeJet4Text(*encoded), utf8Of(text));
        }
    }
    auto encoded = jet::encodeJet4Text(utf8Of(U"\uFEFF\u0100"), true);
    ASSERT_FALSE(encoded.isOk());
    EXPECT_NE(encoded.status().message().find("U+0100"), std::string::npos);
}

TEST(Jet4Text, RefusesInvalidUtf8) {
    for (const std::string bad : {"\xFF", "a\xC3", "\xF4\x90\x80\x80", "\xE0\x80\x80"}) {
        auto encoded = jet::encodeJet4Text(bad, true);
        ASSERT_FALSE(encoded.isOk());
        EXPECT_EQ(encoded.status().code(), jet::Status::Code::InvalidArgument);
        EXPECT_NE(encoded.status().message().find("not valid UTF-8"), std::string::npos);
    }
}

// Texts long enough for the word-at-a-time paths, with one other character
// at every place in and around a word: encoded, measured and read back alike.
TEST(Jet4Text, LongTextsWithOneOtherCharacterAnywhere) {
    const std::u32string others[] = {U"\u00E9", U"\u20AC", U"\U0001F600", std::u32string(1, U'\0')};
    for (const std::u32string& other : others) {
        for (size_t at = 0; at <= 19; ++at) {
            std::u32string text(19, U'x');
            text.insert(at, other);
            const std::string utf8 = utf8Of(text);
            auto encoded = jet::encodeJet4Text(utf8, true);
            ASSERT_TRUE(encoded.isOk()) << encoded.status().message();
            EXPECT_EQ(jet::decodeJet4Text(*encoded), utf8) << at;
            const bool compressed = other == U"\u00E9";
            EXPECT_EQ(encoded->size(),
                      compressed ? 2 + 20 : 2 * (19 + (other == U"\U0001F600" ? 2 : 1)))
                << at;
            EXPECT_EQ(jet::utf16Length(utf8), 19 + (other == U"\U0001F600" ? 2u : 1u)) << at;
            std::vector<uint8_t> appended;
            size_t units = 0;
            ASSERT_TRUE(jet::appendJet4Encoded(appended, utf8, true, units).isOk());
            EXPECT_EQ(units, jet::utf16Length(utf8)) << at;
        }
    }
    // An invalid byte counts as one character; encoding it is refused and
    // leaves what came before in the buffer as it was.
    EXPECT_EQ(jet::utf16Length("abcdefghij\xFFklmnopq"), 18u);
    std::vector<uint8_t> out = {1, 2};
    size_t units = 0;
    EXPECT_FALSE(jet::appendJet4Encoded(out, "abcdefghij\xFFklmnopq", true, units).isOk());
    EXPECT_EQ(out, (Bytes{1, 2}));
    ASSERT_TRUE(jet::appendJet4Encoded(out, "abc", true, units).isOk());
    EXPECT_EQ(out, (Bytes{1, 2, 0xFF, 0xFE, 'a', 'b', 'c'}));
    EXPECT_EQ(units, 3u);
}

TEST(Jet4Text, LengthCountsUtf16Units) {
    EXPECT_EQ(jet::utf16Length(""), 0u);
    EXPECT_EQ(jet::utf16Length(utf8Of(U"a\u00E9\u20AC")), 3u);
    EXPECT_EQ(jet::utf16Length(utf8Of(U"\U0001F600")), 2u);
}

}  // namespace
