// The generated sort-code tables against the code lists they come from: every
// code point of both orders must read back exactly as its line in the lists.
#include "jet/indexes/index_code_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using jet::index_codes::CharCode;
using jet::index_codes::CharKind;

// Fixture lists are read from the index-codes folder under the directory the build passes in as
// GF_FIXTURES_DIR.
std::filesystem::path codesDir() {
    return std::filesystem::path(GF_FIXTURES_DIR) / "index-codes";
}

// Returns one string per line, with any trailing carriage return removed so lists saved with CRLF
// endings compare the same. A file that will not open is reported and yields no lines. The check
// is EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void.
std::vector<std::string> readLines(const std::string& name) {
    std::ifstream in(codesDir() / name);
    EXPECT_TRUE(in.good()) << "cannot read " << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Maps each kind to the letter that opens its line in the lists, so describe and fromListLine
// print the same first character; '?' covers a value outside the enumerators.
char kindLetter(CharKind kind) {
    switch (kind) {
        case CharKind::Ignored:
            return 'X';
        case CharKind::Simple:
            return 'S';
        case CharKind::Significant:
            return 'G';
        case CharKind::International:
            return 'I';
        case CharKind::Unprintable:
            return 'U';
        case CharKind::UnprintableExt:
            return 'P';
        case CharKind::InternationalExt:
            return 'Z';
    }
    return '?';
}

// A hex byte string of the lists as (size, value); an odd number of digits
// lost its leading zero ("803" is 08 03).
std::pair<uint8_t, uint32_t> parseHex(const std::string& digits) {
    // An empty field, such as a missing extra, reads as size 0 and value 0; otherwise three digits
    // "803" give size (3+1)/2 = 2 and value 0x803.
    if (digits.empty()) return {0, 0};
    return {static_cast<uint8_t>((digits.size() + 1) / 2),
            static_cast<uint32_t>(std::stoul(digits, nullptr, 16))};
}

// A code as its list line describes it, printed for comparison.
std::string fromListLine(const std::string& line) {
    std::vector<std::string> fields;
    // The first character is the kind letter; the rest splits on commas into code, extra and, for
    // Z lines, a crazy flag.
    std::stringstream rest(line.substr(1));
    for (std::string field; std::getline(rest, field, ',');) fields.push_back(field);
    // getline yields nothing after a trailing comma, so that empty last field is added by hand;
    // the padding below gives shorter lines empty fields too.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    while (fields.size() < 3) fields.emplace_back();
    auto [codeSize, code] = parseHex(fields[0]);
    auto [extraSize, extra] = parseHex(fields[1]);
    // Only Z kinds carry a crazy value: a field of "1" gives 2, anything else gives 3. These
    // values print the same in hex, the mode the stream is left in here, as in describe's decimal.
    const int crazy = line[0] != 'Z' ? 0 : fields[2] == "1" ? 2 : 3;
    std::ostringstream out;
    out << line[0] << " code " << int{codeSize} << ":" << std::hex << code << " extra " << std::dec
        << int{extraSize} << ":" << std::hex << extra << " crazy " << crazy;
    return out.str();
}

std::string describe(const CharCode& c) {
    std::ostringstream out;
    out << kindLetter(c.kind) << " code " << int{c.codeSize} << ":" << std::hex << c.code
        << " extra " << std::dec << int{c.extraSize} << ":" << std::hex << c.extra << " crazy "
        << std::dec << int{c.crazy};
    return out.str();
}

TEST(IndexCodeTables, General97MatchesItsList) {
    const auto lines = readLines("index_codes_gen_97.txt");
    // The list holds one line per code point from U+0000 to U+00FF, so the line index is the code
    // point.
    ASSERT_EQ(lines.size(), 256u);
    for (uint32_t cp = 0; cp < 256; ++cp) {
        EXPECT_EQ(describe(jet::index_codes::general97Code(cp)), fromListLine(lines[cp]))
            << "U+" << std::hex << cp;
    }
}

TEST(IndexCodeTables, General97HighCharactersFollowTheMapping) {
    const auto codes = readLines("index_codes_gen_97.txt");
    size_t mapped = 0;
    for (const std::string& line : readLines("index_mappings_ext_gen_97.txt")) {
        if (line.empty()) continue;
        const auto comma = line.find(',');
        // Each mapping line is "from,to" in decimal: code point from must read back as the code on
        // list line to.
        const auto from = static_cast<uint32_t>(std::stoul(line.substr(0, comma)));
        const auto to = std::stoul(line.substr(comma + 1));
        EXPECT_EQ(describe(jet::index_codes::general97Code(from)), fromListLine(codes[to])) << from;
        ++mapped;
    }
    // Equal counts mean the table holds no mapping that the file lacks.
    EXPECT_EQ(jet::index_codes::general97HighMappings().size(), mapped);
    // Anything else above U+00FF takes no part in a Jet 3 key.
    EXPECT_EQ(jet::index_codes::general97Code(0x0100).kind, CharKind::Ignored);
    EXPECT_EQ(jet::index_codes::general97Code(0x20AD).kind, CharKind::Ignored);
}

TEST(IndexCodeTables, GeneralLegacyMatchesItsLists) {
    auto lines = readLines("index_codes_genleg.txt");
    const auto ext = readLines("index_codes_ext_genleg.txt");
    lines.insert(lines.end(), ext.begin(), ext.end());
    // next walks the joined lists, which have no lines for surrogates; the final check makes them
    // 65536 - 2048 = 63488 lines, one for every other BMP code point.
    size_t next = 0;
    for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const CharCode code = jet::index_codes::generalLegacyCode(cp);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            EXPECT_EQ(code.kind, CharKind::Ignored);
            continue;
        }
        ASSERT_LT(next, lines.size());
        EXPECT_EQ(describe(code), fromListLine(lines[next])) << "U+" << std::hex << cp;
        ++next;
    }
    EXPECT_EQ(next, lines.size());
    EXPECT_EQ(jet::index_codes::generalLegacyCode(0x10000).kind, CharKind::Ignored);
}

}  // namespace
