// Usage maps: bit searches in both directions, inline and reference maps, and
// a real table's map walked both ways.
#include "jet/pages/usage_map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "jet/util/byte_order.h"
#include "tests/jet/engine_fixture.h"

namespace {

using jet::findSetBitBackward;
using jet::findSetBitForward;
using Found = std::optional<uint64_t>;

TEST(UsageMapBits, SearchesInBothDirections) {
    // Bits count from the least significant bit of each byte, so byte 1 (0b1000'0001) sets bits 8
    // and 15 and byte 3 sets bit 28, out of 32 bits in all.
    const std::vector<uint8_t> bitmap{0b0000'0000, 0b1000'0001, 0b0000'0000, 0b0001'0000};
    struct Case {
        uint64_t from;
        Found forward;
        Found backward;
    };
    // Both searches include the starting bit itself ({8, 8, 8}). A start past the last bit, such
    // as 1000, finds nothing forward, while the backward search falls back to the highest set bit,
    // 28.
    const Case cases[] = {
        {0, 8, std::nullopt},
        {8, 8, 8},
        {9, 15, 8},
        {15, 15, 15},
        {16, 28, 15},
        {28, 28, 28},
        {29, std::nullopt, 28},
        {1000, std::nullopt, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(findSetBitForward(bitmap, c.from), c.forward);
        EXPECT_EQ(findSetBitBackward(bitmap, c.from), c.backward);
    }
    // An empty bitmap has no bits to find in either direction, even from bit 0.
    EXPECT_EQ(findSetBitForward({}, 0), std::nullopt);
    EXPECT_EQ(findSetBitBackward({}, 0), std::nullopt);
}

// Long empty stretches are skipped in blocks: every starting bit of a long
// bitmap, with bits set at and around block edges, against a plain search.
TEST(UsageMapBits, SkipsEmptyStretchesWithoutMissingABit) {
    // 203 bytes give 1624 bits. Bit 1615 sits in byte 201, so the final byte stays empty and every
    // backward search from the end must cross it.
    std::vector<uint8_t> bitmap(203);
    for (uint64_t bit : {0u, 255u, 256u, 263u, 807u, 1000u, 1615u}) {
        bitmap[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    // Uses the same bit numbering as the searches, least significant bit of each byte first.
    auto isSet = [&](uint64_t bit) { return (bitmap[bit / 8] >> (bit % 8) & 1) != 0; };
    const uint64_t bits = bitmap.size() * 8;
    // Starts run five bits past the end, so starts outside the bitmap are checked as well.
    for (uint64_t from = 0; from < bits + 5; ++from) {
        Found forward;
        for (uint64_t bit = from; bit < bits && !forward; ++bit) {
            if (isSet(bit)) forward = bit;
        }
        Found backward;
        // Clamps the start to the last bit, then counts down inclusively. Testing bit-- > 0 lets
        // the loop reach bit 0 without the unsigned counter wrapping: from 0 it starts at 1 and
        // tests only bit 0.
        for (uint64_t bit = std::min(from, bits - 1) + 1; bit-- > 0 && !backward;) {
            if (isSet(bit)) backward = bit;
        }
        // ASSERT stops at the first wrong start instead of reporting each of the 1629 starts.
        ASSERT_EQ(findSetBitForward(bitmap, from), forward) << "from " << from;
        ASSERT_EQ(findSetBitBackward(bitmap, from), backward) << "from " << from;
    }
}

constexpr uint32_t kJet3Page = 2048;
// A 2048-byte Jet 3 page less its 4-byte header, at 8 bits per byte, gives (2048 - 4) * 8 = 16352
// pages covered by each bitmap page.
constexpr uint64_t kBitsPerBitmapPage = (kJet3Page - 4) * 8;  // 16352

// A Jet 3 file of `pages` zeroed pages, with bitmap pages where asked.
std::vector<uint8_t> pagesWithBitmaps(uint32_t pages,
                                      std::vector<std::pair<uint32_t, uint32_t>> pageAndBit) {
    // Pages not listed stay all zero. A page may be listed more than once to set several bits,
    // since the bits are ORed in.
    std::vector<uint8_t> bytes(size_t{kJet3Page} * pages);
    for (auto [page, bit] : pageAndBit) {
        auto* start = bytes.data() + size_t{page} * kJet3Page;
        // These two bytes set a bitmap page apart from the zeroed page that the reference-map test
        // expects to be refused.
        start[0] = 0x05;
        start[1] = 0x01;
        // Bits start after the 4-byte header, the same offset that kBitsPerBitmapPage assumes.
        start[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    return bytes;
}

TEST(UsageMap, InlineMapListsPagesFromItsStart) {
    jet::PageCache cache(jet::makeMemoryFile("m.mdb", std::vector<uint8_t>(kJet3Page * 3)),
                         kJet3Page, 3, 4);
    // Start page 8; bits 1, 4 and 23 => pages 9, 12 and 31.
    const std::vector<uint8_t> row{0x00, 8, 0, 0, 0, 0b0001'0010, 0x00, 0x80};
    auto map = jet::UsageMap::fromRow(cache, jet::formatFor(jet::JetVersion::Jet3), row);
    ASSERT_TRUE(map) << map.status().message();
    struct Case {
        uint32_t from;
        std::optional<uint32_t> next;
        std::optional<uint32_t> previous;
    };
    // Starts below the start page 8 find 9 forward and nothing backward. UINT32_MAX lies past
    // every bit, yet backward it still finds the last page, 31.
    const Case cases[] = {
        {0, 9, std::nullopt},
        {9, 9, 9},
        {10, 12, 9},
        {13, 31, 12},
        {31, 31, 31},
        {32, std::nullopt, 31},
        {UINT32_MAX, std::nullopt, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        auto next = map->nextFrom(c.from);
        auto previous = map->previousFrom(c.from);
        // Each search can fail, and when it succeeds it gives an optional page; both must succeed
        // before their pages are compared.
        ASSERT_TRUE(next && previous);
        EXPECT_EQ(*next, c.next);
        EXPECT_EQ(*previous, c.previous);
    }
}

TEST(UsageMap, ReferenceMapReadsItsBitmapPages) {
    // Entry 0 -> page 3 (bits 2, 100), entry 1 -> page 4 (bit 0), entry 2
    // none, entry 3 -> page 5, which is no bitmap page.
    jet::PageCache cache(
        jet::makeMemoryFile("m.mdb", pagesWithBitmaps(6, {{3, 2}, {3, 100}, {4, 0}})), kJet3Page, 6,
        4);
    // A type byte is followed by four 4-byte page numbers, one per entry, written at offsets 1, 5
    // and 13. Entry 2, at offset 9, stays zero.
    std::vector<uint8_t> row(1 + 4 * 4);
    row[0] = 0x01;
    jet::storeU32(row, 1, 3);
    jet::storeU32(row, 5, 4);
    jet::storeU32(row, 13, 5);
    auto map = jet::UsageMap::fromRow(cache, jet::formatFor(jet::JetVersion::Jet3), row);
    ASSERT_TRUE(map) << map.status().message();
    ASSERT_FALSE(map->isInline());

    // Entry 1 covers pages from 16352 on, so its bit 0 is page 16352. Searching back from 16351
    // crosses into entry 0 and finds 100.
    const uint32_t second = static_cast<uint32_t>(kBitsPerBitmapPage);
    EXPECT_EQ(*map->nextFrom(0), 2u);
    EXPECT_EQ(*map->nextFrom(3), 100u);
    EXPECT_EQ(*map->nextFrom(101), second);
    EXPECT_EQ(*map->previousFrom(second - 1), 100u);
    EXPECT_EQ(*map->previousFrom(second), second);
    // Bit 2 is the lowest set bit of entry 0, so nothing lies at or below page 1.
    EXPECT_EQ(*map->previousFrom(1), std::nullopt);

    // Searching into entry 3 meets the page that is no bitmap.
    for (auto result : {map->nextFrom(second + 1), map->previousFrom(UINT32_MAX)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.status().code(), jet::Status::Code::Corruption);
        EXPECT_NE(result.status().message().find("page 5"), std::string::npos);
    }
}

TEST(UsageMap, RefusesRowsThatAreNoMap) {
    jet::PageCache cache(jet::makeMemoryFile("m.mdb", std::vector<uint8_t>(kJet3Page * 3)),
                         kJet3Page, 3, 4);
    const auto& format = jet::formatFor(jet::JetVersion::Jet3);
    for (const std::vector<uint8_t>& row :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0x00, 1, 2},
          std::vector<uint8_t>{0x02, 0}}) {
        // An empty row, an inline row too short for its 4-byte start page, and a type byte other
        // than 0x00 or 0x01 each give Corruption rather than an empty map.
        auto map = jet::UsageMap::fromRow(cache, format, row);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.status().code(), jet::Status::Code::Corruption);
    }
}

TEST(UsageMap, RealTableMapWalksTheSamePagesBothWays) {
    for (const char* fixture : {"compIndexTestV1997.mdb", "compIndexTestV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        auto context = enginetest::openContext(fixture);
        ASSERT_TRUE(context);
        auto table = enginetest::definitionOf(*context, "Table1");
        auto map = jet::UsageMap::load(context->pages, *context->format, table.ownedPages);
        ASSERT_TRUE(map) << map.status().message();

        std::vector<uint32_t> forward;
        // Each step restarts one past the page just found, so the walk ends when nextFrom finds
        // nothing.
        for (auto page = *map->nextFrom(0); page; page = *map->nextFrom(*page + 1)) {
            forward.push_back(*page);
        }
        std::vector<uint32_t> backward;
        // The page 0 check stops the walk before page - 1 could wrap to UINT32_MAX and restart
        // from the top.
        for (auto page = *map->previousFrom(UINT32_MAX); page;
             page = *page == 0 ? std::nullopt : *map->previousFrom(*page - 1)) {
            backward.push_back(*page);
        }
        // Once reversed, the backward walk must list exactly the forward pages, in the same order.
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
        ASSERT_GT(forward.size(), 1u);  // 512 rows need several pages
        for (uint32_t page : forward) {
            auto loaded = context->pages.page(page);
            ASSERT_TRUE(loaded);
            // Every listed page must be of type 0x01 and hold this table's definition page at
            // offset 4.
            EXPECT_EQ((*loaded)->type(), 0x01) << page;
            EXPECT_EQ(jet::loadU32((*loaded)->bytes(), 4), table.def.tdefPage) << page;
        }
    }
}

}  // namespace
