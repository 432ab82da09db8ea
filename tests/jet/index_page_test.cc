// Index pages: every index page of the real Access files parses, holds its
// entries in order and, where Access wrote no shared prefix, comes back byte
// for byte from the page builder; built pages read back; damaged pages are
// Corruption.
#include "jet/indexes/index_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using jet::IndexEntry;
using jet::IndexPage;
using jet::IndexPageKind;
using jet::JetVersion;
using jet::Status;

// The fixture test also uses this size to cut each file into pages.
size_t pageSizeOf(JetVersion v) {
    return v == JetVersion::Jet3 ? 2048 : 4096;
}
// The entry area runs from here to the page end, and the free-space count at bytes 2-3 is taken
// over it. An empty page reports 2048 - 248 = 1800 free on Jet 3 and 4096 - 480 = 3616 on Jet 4.
size_t entriesOffset(JetVersion v) {
    return v == JetVersion::Jet3 ? 248 : 480;
}
// The entry-end bitmask starts here and runs up to entriesOffset. Bit end % 8 of byte end / 8
// marks an entry ending end bytes into the entry area.
size_t maskOffset(JetVersion v) {
    return v == JetVersion::Jet3 ? 22 : 27;
}
// The shared-prefix length is one byte at offset 20 on Jet 3 and a little-endian 16-bit value at
// 24-25 on Jet 4. A value of 0 means every entry is stored whole.
size_t prefixLength(JetVersion v, std::span<const uint8_t> page) {
    return v == JetVersion::Jet3 ? page[20] : size_t{page[24]} | size_t{page[25]} << 8;
}

// The row is a page and slot; leaves keep childPage at 0, and intermediate entries set it.
IndexEntry entry(std::vector<uint8_t> key, uint32_t page, uint8_t slot, uint32_t child = 0) {
    IndexEntry e;
    e.key = std::move(key);
    e.row = {page, slot};
    e.childPage = child;
    return e;
}

// Records a build failure without stopping the test, then returns a zeroed page of full size so
// later indexing stays in bounds.
std::vector<uint8_t> buildOrFail(JetVersion v, const IndexPage& page) {
    auto built = jet::buildIndexPage(v, page);
    EXPECT_TRUE(built.isOk()) << built.status().message();
    return built.isOk() ? *built : std::vector<uint8_t>(pageSizeOf(v));
}

// Mixes Jet 3 and Jet 4 files; each is told apart by its byte at 0x14.
const std::vector<std::string> kAllFixtures = {"adox_jet4.mdb",
                                               "bigIndexTestV2000.mdb",
                                               "compIndexTestV1997.mdb",
                                               "compIndexTestV2000.mdb",
                                               "delColTestV1997.mdb",
                                               "delColTestV2000.mdb",
                                               "delTestV1997.mdb",
                                               "delTestV2000.mdb",
                                               "delTestV2003.mdb",
                                               "empty.mdb",
                                               "empty2003.mdb",
                                               "emptyJet4.mdb",
                                               "fixedNumericTestV2000.mdb",
                                               "fixedTextTestV2000.mdb",
                                               "indexCursorTestV2000.mdb",
                                               "indexTestV1997.mdb",
                                               "indexTestV2000.mdb",
                                               "overflowTestV1997.mdb",
                                               "overflowTestV2000.mdb",
                                               "queryTestV1997.mdb",
                                               "test2V1997.mdb",
                                               "test2V2000.mdb",
                                               "testIndexCodesV1997.mdb",
                                               "testIndexPropertiesV2000.mdb",
                                               "testUnicodeCompV2003.mdb",
                                               "testV1997.mdb",
                                               "testV2000.mdb"};

// Every page of type 0x03 / 0x04 in every fixture (released ones included:
// they too must read without harm).
TEST(IndexPageFixtures, EveryIndexPageParsesInOrderAndRebuilds) {
    size_t pages = 0;
    size_t rebuilt = 0;
    for (const std::string& name : kAllFixtures) {
        SCOPED_TRACE(name);
        std::ifstream in(testsupport::fixturePath(name), std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(file.size(), 0x14u);
        // A 0 at 0x14 means the Jet 3 layout; anything else means Jet 4.
        const JetVersion v = file[0x14] == 0 ? JetVersion::Jet3 : JetVersion::Jet4;
        const size_t size = pageSizeOf(v);
        // Only whole pages are visited; a trailing partial page is ignored.
        for (size_t n = 0; n < file.size() / size; ++n) {
            const auto bytes = std::span<const uint8_t>(file).subspan(n * size, size);
            // Pages of any other first byte are skipped.
            if (bytes[0] != 0x03 && bytes[0] != 0x04) continue;
            SCOPED_TRACE("page " + std::to_string(n));
            ++pages;
            auto page = jet::parseIndexPage(v, static_cast<uint32_t>(n), bytes);
            ASSERT_TRUE(page.isOk()) << page.status().message();
            size_t used = 0;
            // Sums each entry's whole, uncompressed size and requires strictly increasing order,
            // so two equal entries on one page would fail.
            for (size_t i = 0; i < page->entries.size(); ++i) {
                used += jet::indexEntrySize(page->kind, page->entries[i]);
                if (i > 0) {
                    EXPECT_TRUE(jet::compareIndexEntries(page->entries[i - 1], page->entries[i]) <
                                0);
                }
            }
            // Free space is little-endian at bytes 2-3.
            const size_t stored = prefixLength(v, bytes);
            const size_t freeSpace = size_t{bytes[2]} | size_t{bytes[3]} << 8;
            // With a shared prefix the entries occupy fewer bytes than their whole sizes add up
            // to. These pages only get that check here; SharedPrefixPagesMatchAccess rebuilds
            // them.
            if (stored != 0) {
                EXPECT_LT(size - freeSpace - entriesOffset(v), used);  // compression saved bytes
                continue;
            }
            // Without a prefix, the free space must be the entry area minus the whole sizes. On
            // Jet 3, entries totalling 100 bytes leave 2048 - 248 - 100 = 1700.
            EXPECT_EQ(freeSpace, size - entriesOffset(v) - used);
            const auto again = buildOrFail(v, *page);
            // Bytes after the last entry may hold leftovers; the builder zeroes them.
            const size_t end = entriesOffset(v) + used;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                                   again.begin()));
            EXPECT_TRUE(std::all_of(again.begin() + static_cast<std::ptrdiff_t>(end), again.end(),
                                    [](uint8_t b) { return b == 0; }));
            ++rebuilt;
        }
    }
    // Lower bounds on the counts, so a fixture that stops loading or a page type that stops being
    // recognised shows up as too few pages.
    EXPECT_GT(pages, 400u);
    EXPECT_GT(rebuilt, 390u);
}

// For each version, builds a leaf, an intermediate page and an empty page, checks a few bytes at
// fixed offsets and parses each back to the same fields.
TEST(IndexPageBuild, LeafAndIntermediateReadBack) {
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        SCOPED_TRACE(v == JetVersion::Jet3 ? "Jet 3" : "Jet 4");
        IndexPage leaf;
        leaf.kind = IndexPageKind::Leaf;
        leaf.tdefPage = 0x1234;
        leaf.prevPage = 7;
        leaf.nextPage = 9;
        // Row pages include 0xFFFFFF, the largest value a 3-byte page field holds, and slot 255,
        // the largest byte.
        leaf.entries = {entry({0x7F, 0x80, 0, 0, 1}, 0x0A0B0C, 0),
                        entry({0x7F, 0x80, 0, 0, 2}, 3, 255), entry({0x00}, 0xFFFFFF, 17)};
        const auto leafBytes = buildOrFail(v, leaf);
        ASSERT_EQ(leafBytes.size(), pageSizeOf(v));
        EXPECT_EQ(leafBytes[0], 0x04);
        EXPECT_EQ(leafBytes[1], 0x01);
        // The first entry ends after 5 key bytes and 4 row bytes: bit 9.
        EXPECT_EQ(leafBytes[maskOffset(v) + 1], 0x02);
        EXPECT_EQ(leafBytes[entriesOffset(v) + 5], 0x0A);  // page, big-endian
        auto back = jet::parseIndexPage(v, 5, leafBytes);
        ASSERT_TRUE(back.isOk()) << back.status().message();
        EXPECT_EQ(back->kind, IndexPageKind::Leaf);
        EXPECT_EQ(back->tdefPage, 0x1234u);
        EXPECT_EQ(back->prevPage, 7u);
        EXPECT_EQ(back->nextPage, 9u);
        // The leaf was built with no tail page, so it reads back as 0.
        EXPECT_EQ(back->tailPage, 0u);
        EXPECT_EQ(back->entries, leaf.entries);

        IndexPage node;
        node.kind = IndexPageKind::Intermediate;
        node.tdefPage = 3;
        node.tailPage = 44;
        // Each intermediate entry carries a child page after its row, and the page carries a tail
        // page; both must survive the round trip.
        node.entries = {entry({0x7F, 0x10}, 12, 1, 40), entry({0x7F, 0x20}, 13, 2, 41)};
        auto nodeBack = jet::parseIndexPage(v, 6, buildOrFail(v, node));
        ASSERT_TRUE(nodeBack.isOk()) << nodeBack.status().message();
        EXPECT_EQ(nodeBack->kind, IndexPageKind::Intermediate);
        EXPECT_EQ(nodeBack->tailPage, 44u);
        EXPECT_EQ(nodeBack->entries, node.entries);

        // Only tdefPage is set, so the page holds no entries and the whole entry area counts as
        // free.
        IndexPage empty;
        empty.tdefPage = 3;
        const auto emptyBytes = buildOrFail(v, empty);
        const size_t freeSpace = size_t{emptyBytes[2]} | size_t{emptyBytes[3]} << 8;
        EXPECT_EQ(freeSpace, pageSizeOf(v) - entriesOffset(v));
        EXPECT_TRUE(jet::parseIndexPage(v, 8, emptyBytes)->entries.empty());
    }
}

TEST(IndexPageBuild, FillsTheEntrySpaceExactlyAndNoMore) {
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        // Each entry below is 4 key bytes plus 4 row bytes, so space / 8 of them fill
        // indexEntrySpace exactly and the free-space count must read 0.
        const size_t space = jet::indexEntrySpace(v);
        ASSERT_EQ(space % 8, 0u);
        IndexPage page;
        // Keys 7F, i >> 8, i, 00 rise with i, so the entries stay distinct and in order.
        for (size_t i = 0; i < space / 8; ++i) {
            page.entries.push_back(
                entry({0x7F, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0x00}, 1, 0));
        }
        auto full = jet::buildIndexPage(v, page);
        ASSERT_TRUE(full.isOk()) << full.status().message();
        EXPECT_EQ((*full)[2] | (*full)[3] << 8, 0);
        auto back = jet::parseIndexPage(v, 1, *full);
        ASSERT_TRUE(back.isOk()) << back.status().message();
        EXPECT_EQ(back->entries.size(), page.entries.size());

        // One more 5-byte entry no longer fits, and the build must refuse it with InvalidArgument.
        page.entries.push_back(entry({0x7F}, 1, 1));
        auto over = jet::buildIndexPage(v, page);
        EXPECT_EQ(over.status().code(), Status::Code::InvalidArgument);
    }
    // Page 0x1000000 needs a fourth byte, more than the 3-byte row page field holds, so the build
    // is refused.
    IndexPage far;
    far.entries = {entry({0x7F}, 0x1000000, 0)};
    EXPECT_EQ(jet::buildIndexPage(JetVersion::Jet4, far).status().code(),
              Status::Code::InvalidArgument);
}

// Access shares a prefix among the entries of some pages; it may reach into
// the row bytes.
struct PrefixCase {
    const char* what;
    // How many leading bytes each later entry takes from the one before instead of storing them.
    size_t prefix;
    std::vector<uint8_t> stored;      // the entry area as Access writes it
    std::vector<size_t> ends;         // where entries end in it
    std::vector<IndexEntry> entries;  // what they stand for
};

// In KeysDiffer the second entry stores only 62 00 00 00 10 00 and takes 7F 60 from the prefix,
// giving key 7F 60 62 00, row 0x10/0, ending at 14. In IntoTheRowBytes, a prefix of 7 leaves each
// later entry only its slot byte, so 04 and 09 become rows 0x21/4 and 0x21/9.
TEST(IndexPageParse, SharedPrefixIsRestored) {
    const std::vector<PrefixCase> cases = {
        {"KeysDiffer",
         2,
         {0x7F, 0x60, 0x61, 0x00, 0x00, 0x00, 0x21, 0x03,  // key 7F 60 61 00, row 0x21/3
          0x62, 0x00, 0x00, 0x00, 0x10, 0x00},             // key 7F 60 62 00, row 0x10/0
         {8, 14},
         {entry({0x7F, 0x60, 0x61, 0x00}, 0x21, 3), entry({0x7F, 0x60, 0x62, 0x00}, 0x10, 0)}},
        {"IntoTheRowBytes",
         7,
         {0x7F, 0x60, 0x61, 0x00, 0x00, 0x00, 0x21, 0x03, 0x04, 0x09},
         {8, 9, 10},
         {entry({0x7F, 0x60, 0x61, 0x00}, 0x21, 3), entry({0x7F, 0x60, 0x61, 0x00}, 0x21, 4),
          entry({0x7F, 0x60, 0x61, 0x00}, 0x21, 9)}},
    };
    // The same entry bytes go in at each version's offsets. The header holds only the leaf type
    // bytes and the prefix length.
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        for (const PrefixCase& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<uint8_t> page(pageSizeOf(v), 0);
            page[0] = 0x04;
            page[1] = 0x01;
            // On Jet 4 only the low byte at 24 is set, which is enough for these prefixes below
            // 256.
            page[v == JetVersion::Jet3 ? 20 : 24] = static_cast<uint8_t>(c.prefix);
            std::copy(c.stored.begin(), c.stored.end(),
                      page.begin() + static_cast<std::ptrdiff_t>(entriesOffset(v)));
            // Marks each entry end in the mask; end 14 is bit 6 of the second mask byte.
            for (size_t end : c.ends) {
                page[maskOffset(v) + end / 8] =
                    static_cast<uint8_t>(page[maskOffset(v) + end / 8] | 1u << (end % 8));
            }
            auto parsed = jet::parseIndexPage(v, 2, page);
            ASSERT_TRUE(parsed.isOk()) << parsed.status().message();
            EXPECT_EQ(parsed->entries, c.entries);
        }
    }
}

// Pages where Access shared a prefix come back byte for byte from the
// builder that shares one, and the bytes it counts are the bytes it writes;
// the prefix cases above read back from it too.
TEST(IndexPageBuild, SharedPrefixPagesMatchAccess) {
    size_t matched = 0;
    for (const std::string& name : kAllFixtures) {
        SCOPED_TRACE(name);
        std::ifstream in(testsupport::fixturePath(name), std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(file.size(), 0x14u);
        const JetVersion v = file[0x14] == 0 ? JetVersion::Jet3 : JetVersion::Jet4;
        const size_t size = pageSizeOf(v);
        for (size_t n = 0; n < file.size() / size; ++n) {
            const auto bytes = std::span<const uint8_t>(file).subspan(n * size, size);
            // Only index pages that carry a nonzero prefix length are checked here.
            if ((bytes[0] != 0x03 && bytes[0] != 0x04) || prefixLength(v, bytes) == 0) continue;
            SCOPED_TRACE("page " + std::to_string(n));
            auto page = jet::parseIndexPage(v, static_cast<uint32_t>(n), bytes);
            ASSERT_TRUE(page.isOk()) << page.status().message();
            const size_t freeSpace = size_t{bytes[2]} | size_t{bytes[3]} << 8;
            // The bytes Access actually used: the entry area minus the stored free space.
            const size_t used = size - entriesOffset(v) - freeSpace;
            // The shared-prefix size count must predict exactly what Access used, and the
            // shared-prefix build must write the same bytes up to that point.
            EXPECT_EQ(
                jet::indexPageEntryBytes(v, page->kind, page->entries, jet::IndexPrefix::Shared),
                used);
            auto again = jet::buildIndexPage(v, *page, jet::IndexPrefix::Shared);
            ASSERT_TRUE(again.isOk()) << again.status().message();
            const size_t end = entriesOffset(v) + used;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                                   again->begin()));
            ++matched;
        }
    }
    EXPECT_GT(matched, 0u);
    // Reports the number of matched pages as a property in googletest's XML or JSON output.
    RecordProperty("pages", static_cast<int>(matched));

    // The two entries share key 7F 60 61 and row page 0x21 but differ in slot, 3 against 4. The
    // prefix therefore covers 3 key bytes and 3 page bytes and stops before the slot and the child
    // pages 40 and 41.
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        IndexPage node;
        node.kind = IndexPageKind::Intermediate;
        node.tailPage = 9;
        node.entries = {entry({0x7F, 0x60, 0x61}, 0x21, 3, 40),
                        entry({0x7F, 0x60, 0x61}, 0x21, 4, 41)};
        auto built = jet::buildIndexPage(v, node, jet::IndexPrefix::Shared);
        ASSERT_TRUE(built.isOk());
        EXPECT_EQ(prefixLength(v, *built), 6u);  // key and page; the rows differ
        auto back = jet::parseIndexPage(v, 2, *built);
        ASSERT_TRUE(back.isOk()) << back.status().message();
        EXPECT_EQ(back->entries, node.entries);
    }
}

// A named change to a built page, plus a fragment the Corruption message must contain.
struct Damage {
    const char* what;
    void (*apply)(JetVersion, std::vector<uint8_t>&);
    const char* messagePart;
};

class DamagedIndexPage : public testing::TestWithParam<Damage> {};

// For each version, builds a valid intermediate page of two 10-byte entries (2 key, 4 row and 4
// child bytes), applies one change and parses it as page 77. The result must be Corruption that
// names that page.
TEST_P(DamagedIndexPage, IsCorruptionNamingThePage) {
    for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
        IndexPage good;
        good.kind = IndexPageKind::Intermediate;
        good.entries = {entry({0x7F, 0x01}, 1, 0, 20), entry({0x7F, 0x02}, 1, 1, 21)};
        good.tailPage = 22;
        auto bytes = buildOrFail(v, good);
        GetParam().apply(v, bytes);
        auto parsed = jet::parseIndexPage(v, 77, bytes);
        ASSERT_FALSE(parsed.isOk());
        EXPECT_EQ(parsed.status().code(), Status::Code::Corruption);
        EXPECT_NE(parsed.status().message().find("index page 77"), std::string::npos);
        EXPECT_NE(parsed.status().message().find(GetParam().messagePart), std::string::npos)
            << parsed.status().message();
    }
}

// Truncated leaves 1024 bytes, shorter than either page size. The other changes set a header byte
// or one mask byte of the built page.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndexPage,
    testing::Values(Damage{"NotAnIndexPage",
                           [](JetVersion, std::vector<uint8_t>& p) { p[0] = 0x01; }, "page type 1"},
                    Damage{"Truncated", [](JetVersion, std::vector<uint8_t>& p) { p.resize(1024); },
                           "bytes"},
                    Damage{"EntryEndsBeyondThePage",
                           [](JetVersion v, std::vector<uint8_t>& p) {
                               // Bit 7 of the last mask byte marks an end past the entry area:
                               // (248 - 1 - 22) * 8 + 7 = 1807 > 1800 on Jet 3, and (480 - 1 - 27)
                               // * 8 + 7 = 3623 > 3616 on Jet 4.
                               p[entriesOffset(v) - 1] = 0x80;  // the mask's last bit
                           },
                           "beyond the page"},
                    Damage{"PrefixLongerThanFirstEntry",
                           [](JetVersion v, std::vector<uint8_t>& p) {
                               // A prefix of 40 is longer than the 10-byte first entry it would
                               // have to come from.
                               p[v == JetVersion::Jet3 ? 20 : 24] = 40;
                           },
                           "prefix"},
                    Damage{"EntryTooShortForAKey",
                           [](JetVersion v, std::vector<uint8_t>& p) {
                               // Overwrites the first mask byte so an entry ends at 7. The real
                               // ends, 10 and 20, are marked in the second and third mask bytes
                               // and stay as they are.
                               p[maskOffset(v)] =
                                   0x80;  // an entry of 7 bytes, less than row + child
                           },
                           "too short"}),
    [](const testing::TestParamInfo<Damage>& testInfo) { return testInfo.param.what; });

// An entry compares as one byte string: its key, then the row page's three big-endian bytes, then
// the slot. With the same key 7F, page 1 slot 200 against page 2 slot 0 is decided at the page's
// last byte, 01 < 02.
TEST(IndexEntryOrder, ComparesKeyAndRowAsOneByteString) {
    // Keys differ: the key decides.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F, 0x01}, 9, 9), entry({0x7F, 0x02}, 1, 1)) < 0);
    // Same key: page, then slot.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 1, 200), entry({0x7F}, 2, 0)) < 0);
    // Same key and page, so the slot alone decides; fully equal entries compare 0.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 2, 1), entry({0x7F}, 2, 0)) > 0);
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 2, 1), entry({0x7F}, 2, 1)) == 0);
    // Each of the page's three bytes outweighs the ones after it and the slot.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 0x00FFFF, 255), entry({0x7F}, 0x010000, 0)) <
                0);
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 0x0100FF, 9), entry({0x7F}, 0x010100, 0)) <
                0);
    // A key that is a prefix of another: its page bytes meet the other's key.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 0x050000, 0), entry({0x7F, 0x04}, 0, 0)) >
                0);
    // Key 7F followed by page byte 03 meets the other key's 04 in second place, so it sorts first;
    // with 05 there, as in the case above, it sorts after.
    EXPECT_TRUE(jet::compareIndexEntries(entry({0x7F}, 0x030000, 0), entry({0x7F, 0x04}, 0, 0)) <
                0);
}

}  // namespace
