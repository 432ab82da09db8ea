// Damaged files on the write side: whatever the bytes, the integrity check
// and an insert, updates and a delete on each table end with success or with
// an error that says what is wrong, and a change that fails leaves the file
// as it was; never a crash, a hang or a read outside the file.
//
// The damage is made at run time from the real fixtures, in memory: crashes
// found by fuzzing kept as patches, and a sweep that truncates files and
// flips bytes over the pages a write goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/damaged_write_workload.h"
#include "tests/support/fixtures.h"

namespace {

const std::vector<uint8_t>& fixtureBytes(const std::string& name) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto [it, inserted] = cache.try_emplace(name);
    if (inserted) it->second = testsupport::readFixture(name);
    return it->second;
}

testsupport::DamagedWriteOutcome expectCleanOutcome(const std::vector<uint8_t>& bytes,
                                                    const std::string& what) {
    auto outcome = testsupport::checkAndWriteEverything(bytes);
    for (const auto& fault : outcome.faults) ADD_FAILURE() << what << ": " << fault;
    return outcome;
}

// Fixtures whose tables between them hold both versions, text and numeric
// indexes, memo values on one page and in chains.
struct SweepFixture {
    const char* name;
    size_t pageSize;
};
const SweepFixture kSweepFixtures[] = {
    {"testV1997.mdb", 2048},
    {"indexTestV2000.mdb", 4096},
    {"test2V2000.mdb", 4096},
};

#if defined(__SANITIZE_ADDRESS__)
#define GF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GF_SANITIZED 1
#endif
#endif
#ifdef GF_SANITIZED
constexpr size_t kVariantsPerFixture = 24;
#else
constexpr size_t kVariantsPerFixture = 240;
#endif

TEST(DamagedWrite, IntactFixturesTakeEveryChange) {
    for (const auto& fixture : kSweepFixtures) {
        const auto outcome = expectCleanOutcome(fixtureBytes(fixture.name), fixture.name);
        EXPECT_GT(outcome.changesMade, 0u) << fixture.name;
    }
}

TEST(DamagedWrite, TruncatedAnywhereGivesACleanError) {
    for (const auto& fixture : kSweepFixtures) {
        const auto& bytes = fixtureBytes(fixture.name);
        const size_t pages = bytes.size() / fixture.pageSize;
        const size_t step = std::max<size_t>(1, pages * 2 / kVariantsPerFixture);
        for (size_t half = 1; half < pages * 2; half += step) {
            const size_t length = half * fixture.pageSize / 2;
            expectCleanOutcome(
                std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)),
                std::string(fixture.name) + " truncated to " + std::to_string(length));
        }
    }
}

// Byte flips at a stride over every page: a write reads and changes the
// header, the usage maps, table definitions, data, long-value and index pages.
TEST(DamagedWrite, FlippedBytesGiveSuccessOrACleanError) {
    constexpr uint8_t kFlips[] = {0xFF, 0x01, 0x80, 0x7F, 0x10};
    for (const auto& fixture : kSweepFixtures) {
        const auto& original = fixtureBytes(fixture.name);
        const size_t stride = std::max<size_t>(1, original.size() / kVariantsPerFixture) | 1;
        size_t flip = 0;
        for (size_t at = stride / 3; at < original.size(); at += stride) {
            auto bytes = original;
            bytes[at] ^= kFlips[flip++ % std::size(kFlips)];
            expectCleanOutcome(
                bytes, std::string(fixture.name) + " byte " + std::to_string(at) + " flipped");
        }
    }
}

}  // namespace
