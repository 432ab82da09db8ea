// The journal's checksum. Its sums are stored in journals, so every path
// (tables, and folding where the processor has it) must give the same bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/util/crc64.h"
#include "jet/util/crc64_paths.h"

namespace {

constexpr uint64_t kInitialRegister = ~uint64_t{0};

uint64_t sumByTables(std::span<const uint8_t> bytes) {
    return ~jet::crc64_paths::updateByTables(kInitialRegister, bytes);
}

// Bytes without short periods, so a misplaced block or a wrong fold shows.
std::vector<uint8_t> noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint64_t x = 0x9E3779B97F4A7C15;
    for (uint8_t& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        byte = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// 0..300 covers every tail after 0..4 folded blocks of 64 and single lanes
// of 16; the rest are the journal's sectors and pages and odd sizes near them.
std::vector<size_t> lengths() {
    std::vector<size_t> all;
    for (size_t n = 0; n <= 300; ++n) all.push_back(n);
    for (size_t n : {511u, 512u, 513u, 1024u, 1535u, 2048u, 4095u, 4096u, 4097u, 4096u + 63u, 8192u,
                     3u * 4096u + 17u}) {
        all.push_back(n);
    }
    return all;
}

TEST(Crc64, MatchesTheStandardCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(jet::Crc64::of({reinterpret_cast<const uint8_t*>(check.data()), check.size()}),
              0x995DC9BBDF1939FAu);
    jet::Crc64 split;
    split.update({reinterpret_cast<const uint8_t*>(check.data()), 4});
    split.update({reinterpret_cast<const uint8_t*>(check.data()) + 4, 5});
    EXPECT_EQ(split.value(), 0x995DC9BBDF1939FAu);
}

// Eight bytes at a time in bulk, one at a time at the ends: every split of
// the input must give the same sum.
TEST(Crc64, GivesTheSameSumHoweverTheInputIsSplit) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const uint64_t whole = jet::Crc64::of(bytes);
    for (size_t split : {1u, 3u, 7u, 8u, 9u, 500u, 999u}) {
        jet::Crc64 parts;
        parts.update(std::span<const uint8_t>(bytes).first(split));
        parts.update(std::span<const uint8_t>(bytes).subspan(split));
        EXPECT_EQ(parts.value(), whole) << split;
    }
    jet::Crc64 bytewise;
    for (uint8_t byte : bytes) bytewise.update({&byte, 1});
    EXPECT_EQ(bytewise.value(), whole);
}

// Every length at every start alignment, for random bytes and for the runs
// of zeros and ones that pages are full of.
TEST(Crc64, EveryPathAgreesWithTheTablesAtEveryLengthAndAlignment) {
    const std::vector<size_t> sizes = lengths();
    const size_t longest = sizes.back() + 16;
    struct Content {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Content contents[] = {{"noise", noise(longest)},
                                {"zeros", std::vector<uint8_t>(longest, 0x00)},
                                {"ones", std::vector<uint8_t>(longest, 0xFF)}};
    for (const Content& content : contents) {
        for (size_t size : sizes) {
            for (size_t offset = 0; offset < 16; ++offset) {
                auto bytes = std::span<const uint8_t>(content.bytes).subspan(offset, size);
                const uint64_t expected = sumByTables(bytes);
                EXPECT_EQ(jet::Crc64::of(bytes), expected)
                    << content.name << " size " << size << " offset " << offset;
#if defined(__x86_64__)
                if (jet::crc64_paths::carrylessAvailable() &&
                    size >= jet::crc64_paths::kCarrylessMinimum) {
                    EXPECT_EQ(~jet::crc64_paths::updateByCarryless(kInitialRegister, bytes),
                              expected)
                        << content.name << " size " << size << " offset " << offset;
                }
#endif
            }
        }
    }
}

// Sums carried across updates, split where either path may take the pieces:
// around the minimum for folding, a lane, four lanes, a sector, a page.
TEST(Crc64, SplitUpdatesGiveTheSumOfTheWhole) {
    const std::vector<uint8_t> source = noise(2 * 4096 + 16);
    const size_t splits[] = {0,   1,   7,   15,  16,  17,  63,   64,   65,   100,  127,
                             128, 129, 300, 511, 512, 513, 2048, 4000, 4095, 4096, 4097};
    for (size_t size : {300u, 4096u, 4096u + 77u, 2u * 4096u}) {
        for (size_t offset : {0u, 3u, 8u}) {
            auto whole = std::span<const uint8_t>(source).subspan(offset, size);
            const uint64_t expected = sumByTables(whole);
            for (size_t first : splits) {
                for (size_t second : splits) {
                    if (first + second > size) continue;
                    jet::Crc64 parts;
                    parts.update(whole.first(first));
                    parts.update(whole.subspan(first, second));
                    parts.update(whole.subspan(first + second));
                    EXPECT_EQ(parts.value(), expected) << "size " << size << " offset " << offset
                                                       << " pieces " << first << ", " << second;
                }
            }
        }
    }
}

}  // namespace
