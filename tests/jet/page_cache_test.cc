// The page cache: bounded whatever is read, LRU order, pages outliving their
// eviction, page numbers checked against the file.
#include "jet/pages/page_cache.h"

#include <gtest/gtest.h>

#include "tests/support/faulty_file.h"

namespace {

// Forty pages of 2048 bytes make an 81920-byte file; as every page number is below 256, each
// page's fill byte equals its number exactly, so a byte read back names the page it came from.
constexpr uint32_t kPageSize = 2048;
constexpr uint32_t kPages = 40;

// A file whose every page is filled with its page number's low byte.
struct NumberedFile {
    std::unique_ptr<testsupport::FaultyFile> file;
    // Shared so the test can still count the file's reads after the file itself has been moved
    // into the cache.
    std::shared_ptr<const testsupport::FileCalls> calls;
};

NumberedFile numberedFile() {
    std::vector<uint8_t> bytes(size_t{kPageSize} * kPages);
    for (uint32_t page = 0; page < kPages; ++page) {
        std::fill_n(bytes.begin() + page * kPageSize, kPageSize, static_cast<uint8_t>(page));
    }
    auto file = std::make_unique<testsupport::FaultyFile>(
        jet::makeMemoryFile("numbered.mdb", std::move(bytes)));
    // Taken before the file is moved out in the return below, since the moved-from pointer can no
    // longer be asked.
    auto calls = file->calls();
    return {std::move(file), calls};
}

TEST(PageCache, NeverHoldsMoreThanItsCapacity) {
    // Every capacity is below the 40 pages scanned, so each pass must evict.
    for (size_t capacity : {1u, 3u, 16u}) {
        auto numbered = numberedFile();
        jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, capacity);
        for (int pass = 0; pass < 3; ++pass) {
            for (uint32_t page = 0; page < kPages; ++page) {
                auto loaded = cache.page(page);
                ASSERT_TRUE(loaded) << loaded.status().message();
                // The last byte is checked, not the first, so a page filled only in part would not
                // pass.
                EXPECT_EQ((*loaded)->bytes()[kPageSize - 1], page);
                EXPECT_LE(cache.cachedPages(), capacity);
            }
        }
        // A scan larger than the cache misses every time, in every pass.
        EXPECT_EQ(numbered.calls->reads, 3u * kPages);
    }
}

TEST(PageCache, KeepsTheMostRecentlyUsedPages) {
    auto numbered = numberedFile();
    jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, 2);
    // With room for two: 1 and 2 are read, 1 hits and becomes the most recent, then 3 is read and
    // evicts 2, the least recently used.
    for (uint32_t page : {1u, 2u, 1u, 3u}) ASSERT_TRUE(cache.page(page));
    EXPECT_EQ(numbered.calls->reads, 3u);  // the second 1 was a hit
    ASSERT_TRUE(cache.page(1));            // still cached: used after 2
    EXPECT_EQ(numbered.calls->reads, 3u);
    ASSERT_TRUE(cache.page(2));  // evicted by 3
    EXPECT_EQ(numbered.calls->reads, 4u);
}

TEST(PageCache, HandedOutPagesOutliveEviction) {
    auto numbered = numberedFile();
    jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, 1);
    // With a capacity of 1, the twelve loads after this one evict page 7 from the cache, yet the
    // handle still reports page 7 and its bytes.
    auto held = cache.page(7);
    ASSERT_TRUE(held);
    for (uint32_t page = 8; page < 20; ++page) ASSERT_TRUE(cache.page(page));
    EXPECT_EQ((*held)->number(), 7u);
    EXPECT_EQ((*held)->bytes()[0], 7);
}

TEST(PageCache, RefusesPagesBeyondTheEndOfTheFile) {
    auto numbered = numberedFile();
    jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, 4);
    // Pages run from 0 to 39, so kPages is the first one past the end; UINT32_MAX is the farthest
    // page number there is.
    for (uint32_t page : {kPages, kPages + 1, UINT32_MAX}) {
        auto loaded = cache.page(page);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.status().code(), jet::Status::Code::Corruption);
        EXPECT_NE(loaded.status().message().find("beyond the end of the file"), std::string::npos);
    }
    // Each page number is refused before the file is touched.
    EXPECT_EQ(numbered.calls->reads, 0u);
}

TEST(PageCache, InvalidateMakesTheNextReadGoToTheFile) {
    auto numbered = numberedFile();
    jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, 4);
    ASSERT_TRUE(cache.page(5));
    cache.invalidate();
    EXPECT_EQ(cache.cachedPages(), 0u);
    // Reads so far: 5, then 5 again after the cache was emptied.
    ASSERT_TRUE(cache.page(5));
    EXPECT_EQ(numbered.calls->reads, 2u);

    ASSERT_TRUE(cache.page(6));
    // Only page 5 is dropped; page 6 stays, so the next read of 6 is a hit and the next read of 5
    // goes to the file (reads 3 then 4).
    cache.invalidatePage(5);
    cache.invalidatePage(30);  // not cached: nothing to forget
    EXPECT_EQ(cache.cachedPages(), 1u);
    ASSERT_TRUE(cache.page(6));
    EXPECT_EQ(numbered.calls->reads, 3u);
    ASSERT_TRUE(cache.page(5));
    EXPECT_EQ(numbered.calls->reads, 4u);
}

TEST(PageCache, AFailedReadIsReportedAndNotCached) {
    auto numbered = numberedFile();
    // The first read fails, as the successful retry below shows; the failure must not leave page 3
    // cached as if it had loaded.
    numbered.file->failAt(1);
    jet::PageCache cache(std::move(numbered.file), kPageSize, kPages, 4);
    auto failed = cache.page(3);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.status().code(), jet::Status::Code::IOError);
    auto retried = cache.page(3);
    ASSERT_TRUE(retried) << retried.status().message();
    EXPECT_EQ((*retried)->bytes()[0], 3);
}

}  // namespace
