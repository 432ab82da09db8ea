// Page images held by writes come from a pool of 2 MiB blocks: every buffer
// must be its own, pages given back are used again, and the blocks go back
// to the system once no page is in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "jet/util/page_memory.h"

namespace {

using jet::PageBytes;

TEST(PageMemory, EveryPageIsItsOwnAndHoldsWhatWasWritten) {
    // More pages than one block holds, of both sizes, interleaved.
    std::vector<PageBytes> pages;
    for (size_t i = 0; i < 1500; ++i) {
        pages.emplace_back(i % 3 == 0 ? 2048 : 4096, static_cast<uint8_t>(i));
    }
    std::set<const uint8_t*> starts;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(starts.insert(pages[i].data()).second) << "page " << i << " shared";
        for (uint8_t byte : pages[i]) ASSERT_EQ(byte, static_cast<uint8_t>(i)) << "page " << i;
    }
    // Other sizes are served too, from elsewhere.
    PageBytes odd(100, 0x5A);
    odd.resize(5000, 0x5A);
    EXPECT_EQ(odd.front(), 0x5A);
    EXPECT_EQ(odd.back(), 0x5A);
}

TEST(PageMemory, PagesGivenBackAreUsedAgainAndBlocksReturnWhenAllAre) {
    if (!jet::page_memory::poolsPages()) GTEST_SKIP() << "this build takes pages from operator new";
    {
        PageBytes kept(4096);  // keeps the pool from emptying meanwhile
        const uint8_t* freed = nullptr;
        {
            PageBytes page(4096);
            freed = page.data();
        }
        PageBytes again(4096);
        EXPECT_EQ(again.data(), freed);

        std::vector<PageBytes> many(2000, PageBytes(4096));
        EXPECT_GE(jet::page_memory::usage().blocks, 4u);
    }
    const auto left = jet::page_memory::usage();
    EXPECT_EQ(left.pagesInUse, 0u);
    EXPECT_LE(left.blocks, 1u);
}

TEST(PageMemory, ThreadsTakeAndGiveAtOnce) {
    auto churn = [](uint8_t mark) {
        std::vector<PageBytes> held;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 100; ++i) held.emplace_back(4096, mark);
            for (const PageBytes& page : held) {
                for (uint8_t byte : page) ASSERT_EQ(byte, mark);
            }
            held.resize(held.size() / 2);
        }
    };
    std::thread first(churn, uint8_t{0x11});
    std::thread second(churn, uint8_t{0x22});
    first.join();
    second.join();
    EXPECT_EQ(jet::page_memory::usage().pagesInUse, 0u);
}

}  // namespace
