// Text keys in the General sort order: entries copied from real Access files
// (testIndexCodesV1997 for Jet 3, testUnicodeCompV2003 and testV2000 for
// Jet 4), the cut at 255 characters and trailing spaces, and the characters
// no file shows the key of.
#include "jet/indexes/index_text_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jet::Status;

// Same formatting as in the rebuild test: "xx" per byte, separated by single spaces, with no
// trailing space.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Builds a Jet 3 key into a fresh vector. An error from the builder is returned in place of the
// bytes.
jet::Result<std::vector<uint8_t>> general97(const std::string& text, bool ascending = true) {
    std::vector<uint8_t> out;
    JET_TRY(jet::appendGeneral97TextKey(text, ascending, out));
    return out;
}

// The Jet 4 builder takes no direction, so a case's ascending field only matters when jet3 is
// true.
jet::Result<std::vector<uint8_t>> generalLegacy(const std::string& text) {
    std::vector<uint8_t> out;
    JET_TRY(jet::appendGeneralLegacyTextKey(text, out));
    return out;
}

struct TextCase {
    const char* what;
    bool jet3;
    bool ascending;
    std::string text;  // UTF-8
    // This is compared against hexOf's output, so it must use the same lowercase, single-space
    // format.
    const char* key;   // the entry's bytes after the flag byte
};

class TextKey : public testing::TestWithParam<TextCase> {};

TEST_P(TextKey, MatchesAccess) {
    const TextCase& c = GetParam();
    // jet3 alone chooses the builder, and with it the table of expected bytes that applies.
    auto key = c.jet3 ? general97(c.text, c.ascending) : generalLegacy(c.text);
    ASSERT_TRUE(key.isOk()) << key.status().message();
    EXPECT_EQ(hexOf(*key), c.key);
}

// Each case's what field becomes its test name, so names within one instantiation must differ.
INSTANTIATE_TEST_SUITE_P(
    General97, TextKey,
    testing::Values(
        TextCase{"Plain", true, true, "Table1", "77 60 61 6d 66 57 00"},
        TextCase{
            "UpperAndLowerAlike", true, false, "abcdefghijklmnopqrstuvwxyz",
            "9f 9e 9d 9b 99 98 97 96 95 94 93 92 90 8f 8d 8c 8b 8a 89 88 87 85 84 83 82 81 ff"},
        TextCase{"AccentWithoutPlaceholders", true, true, "\xC3\x85rhus", "60 75 69 78 76 08 00"},
        TextCase{"AccentAfterSignificantLetter", true, true,
                 "-\xC3\x81"
                 "A-\xC3\x81",
                 "1e 60 60 1e 60 04 24 00"},
        TextCase{"OddNibbleCount", true, true, "-\xC3\x81-\xC3\x81-", "1e 60 1e 60 1e 04 40"},
        TextCase{"ManyPlaceholdersDescending", true, false,
                 "a\xC3\xA4"
                 "aa\xC3\x93"
                 "aa\xC6\x92"
                 "aa\xC3\xA4"
                 "aa\xC3\x9B"
                 "a",
                 "9f 9f 9f 9f 8d 9f 9f cd 9f 9f 9f 9f 9f 87 9f fd 9d db dd dd 9d da ff"},
        TextCase{"ControlCharacter", true, true,
                 "AA\x01"
                 "AA",
                 "60 60 10 60 60 00"},
        TextCase{"CodePageGap", true, true,
                 "AA\xC2\x81"
                 "AA",
                 "60 60 10 60 60 00"},
        TextCase{"SharpSWithoutAccents", true, true,
                 "a\xC3\x9F"
                 "a",
                 "60 76 76 60 00"},
        TextCase{"SharpSDescending", true, false,
                 "a\xC3\x9F"
                 "a",
                 "9f 89 89 9f ff"},
        TextCase{"DegreeSign", true, false,
                 "a\xC2\xB0"
                 "a",
                 "9f b7 9f ff"}),
    [](const testing::TestParamInfo<TextCase>& testInfo) { return testInfo.param.what; });

// Every Jet 4 case is ascending, since generalLegacy has no descending form.
INSTANTIATE_TEST_SUITE_P(
    GeneralLegacy, TextKey,
    testing::Values(
        TextCase{"Plain", false, true, "Table1", "6d 4a 4c 5e 51 38 01 00"},
        TextCase{"LeadingHyphen", false, true, "-1", "38 01 01 01 01 80 07 06 82 00"},
        TextCase{"Umlauts", false, true, "\xC3\xA4\xC3\xA4kk\xC3\xB6si\xC3\xA4",
                 "4a 4a 5c 5c 64 6b 59 4a 01 13 13 02 02 13 02 02 13 00"},
        TextCase{"TrailingPlaceholdersTrimmed", false, true, "\xC3\xBCmlaut",
                 "6f 60 5e 4a 6f 6d 01 13 00"},
        TextCase{"Cyrillic", false, true, "\xD0\x9C\xD0\xB8\xD1\x80", "79 43 79 3b 79 48 01 00"},
        TextCase{"UnprintablesAmongAccents", false, true,
                 "3L9\x1d"
                 "52\x02_AB(\xC2\xA5\x05!!V",
                 "3c 5e 48 40 3a 2b 03 4a 4c 14 34 a9 09 09 71 01 01 01 01 80 13 06 1a 80 1b 06 04 "
                 "80 2f 06 07 00"},
        TextCase{"GreekWithApostrophe", false, true,
                 "\xCF\xB0\xCE\xB1\xE1\xBD\xB6 \xCF\x84\xE1\xBD\xB9\xCF\x84' \xE1\xBC\x90"
                 "\xCE\xB3\xE1\xBD\xBC \xCE\x9A\xE1\xBD\xBB\xCF\xB0\xCE\xBB\xCF\x89\xCF\x80"
                 "\xCE\xB1",
                 "79 15 79 0c 07 79 1e 79 1e 07 79 0e 07 79 15 79 15 79 16 79 23 79 1b 79 0c 01 03 "
                 "02 02 02 02 02 02 02 02 03 01 01 01 80 1b 06 80 00"},
        TextCase{"CrazyFlags", false, true,
                 "\xE6\xBC\xA2\xE5\xAD\x97\xE4\xBB\xAE\xE5\x90\x8D\xE4\xBA\xA4\xE3\x81\x98\xE3\x82"
                 "\x8A\xE6\x96\x87",
                 "c0 b6 ac ac a0 0d a5 47 9f be 7f 13 7f 43 b6 f6 01 02 02 02 02 02 03 01 01 ff 02 "
                 "80 ff 80 00"}),
    [](const testing::TestParamInfo<TextCase>& testInfo) { return testInfo.param.what; });

// Only the first 255 characters count, and trailing spaces never do.
TEST(TextKeyLength, CutAt255CharactersAndTrailingSpacesDropped) {
    // The same length and space rules are checked for both builders.
    for (bool jet3 : {true, false}) {
        SCOPED_TRACE(jet3 ? "Jet 3" : "Jet 4");
        // On failure the lambda records the error and returns an empty key, so one bad call does
        // not stop the remaining checks.
        auto key = [&](const std::string& text) {
            auto k = jet3 ? general97(text) : generalLegacy(text);
            EXPECT_TRUE(k.isOk()) << k.status().message();
            return k.isOk() ? *k : std::vector<uint8_t>{};
        };
        const std::string a255(255, 'a');
        // The 256th character is ignored, so appending 'b' to 255 'a's leaves the key unchanged.
        EXPECT_EQ(key(a255), key(a255 + "b"));
        // 254 and 255 characters still differ, so the cut is not made earlier.
        EXPECT_NE(key(std::string(254, 'a')), key(a255));
        // A multi-byte character counts as one.
        const std::string umlauts = [] {
            std::string s;
            for (int i = 0; i < 255; ++i) s += "\xC3\xA4";
            return s;
        }();
        EXPECT_EQ(key(umlauts), key(umlauts + "\xC3\xA4"));
        EXPECT_EQ(key("Rust Golem"), key("Rust Golem   "));
        // Only trailing spaces go; a doubled inner space still changes the key.
        EXPECT_NE(key("Rust Golem"), key("Rust  Golem"));
        EXPECT_EQ(key(""), key("   "));
        // The cut comes first: spaces that become trailing after it go too.
        EXPECT_EQ(key(std::string(254, 'a') + "  b"), key(std::string(254, 'a')));
    }
}

TEST(TextKeyLength, LettersOfEitherCaseGiveOneKey) {
    EXPECT_EQ(hexOf(*general97("Iron Sentinel")), hexOf(*general97("IRON sentinel")));
    EXPECT_EQ(hexOf(*generalLegacy("Iron Sentinel")), hexOf(*generalLegacy("IRON sentinel")));
}

// A 'ß' before an accented letter changes the placeholders in a way no file
// shows; after the last accent it changes nothing and is written.
TEST(TextKeyRefusals, SharpSOnlyBeforeAnAccent) {
    // The literal is split so that 'e' is not read as part of the \x9F hex escape, which would
    // otherwise take every hex digit that follows. A 'ß' with no accent anywhere is accepted.
    EXPECT_TRUE(general97("Stra\xC3\x9F"
                          "e")
                    .isOk());
    // Here the 'ß' comes after the only accented letter, so it is accepted.
    EXPECT_TRUE(general97("\xC3\xA9t\xC3\xA9 gro\xC3\x9F").isOk());
    // Here 'ß' comes before 'é', which the Jet 3 builder refuses as NotSupported, naming accented
    // letters in its message.
    auto refused = general97(
        "gro\xC3\x9F"
        "e F\xC3\xA9"
        "e");
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.status().code(), Status::Code::NotSupported);
    EXPECT_NE(refused.status().message().find("accented"), std::string::npos);
    // Jet 4's list covers 'ß' like any other letter.
    EXPECT_TRUE(generalLegacy("gro\xC3\x9F"
                              "e F\xC3\xA9"
                              "e")
                    .isOk());
}

TEST(TextKeyRefusals, CharactersWithoutAKnownForm) {
    // The explicit length keeps the embedded NUL, which a plain literal would end the string at.
    // The Jet 3 builder refuses it as NotSupported.
    auto nul = general97(std::string("a\0b", 3));
    EXPECT_EQ(nul.status().code(), Status::Code::NotSupported);
    // A character outside the Basic Multilingual Plane is refused by Jet 4, and the message names
    // its code point.
    auto astral = generalLegacy("card \xF0\x9F\x83\x8F");
    EXPECT_EQ(astral.status().code(), Status::Code::NotSupported);
    EXPECT_NE(astral.status().message().find("U+1F0CF"), std::string::npos);
    // Each string is malformed UTF-8: a cut sequence, an overlong form, a surrogate, a value past
    // U+10FFFF, and a stray continuation byte. Both builders reject each one as InvalidArgument,
    // not NotSupported.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"}) {
        EXPECT_EQ(generalLegacy(bad).status().code(), Status::Code::InvalidArgument);
        EXPECT_EQ(general97(bad).status().code(), Status::Code::InvalidArgument);
    }
}

}  // namespace
