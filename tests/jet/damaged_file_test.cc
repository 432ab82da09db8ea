// Damaged and hostile files: whatever the bytes, opening a database and
// reading every row of every table ends with success or with an error that
// says what is wrong; never a crash, a hang or a read outside the file.
//
// The damage is made at run time from the real fixtures, in memory: a table
// of hand-made patches (each naming what it breaks, and crashes found by
// fuzzing kept as regressions), and a sweep that truncates files at many
// lengths and flips bytes at a stride over the pages a read goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "tests/support/fixtures.h"

namespace {

// More rows than any fixture holds: reaching it means the engine loops.
constexpr uint64_t kRowLimit = 1'000'000;

// Opens the bytes and reads everything a user of the engine can reach: the
// table list, each definition, every row forward, and steps from the end back.
jet::Status readEverything(std::vector<uint8_t> bytes, uint64_t* rowsRead = nullptr) {
    jet::DatabaseOptions options;
    options.cachePages = 8;  // small, so that pages are dropped and read again
    JET_ASSIGN(auto db,
               jet::Database::open(jet::makeMemoryFile("damaged.mdb", std::move(bytes)), options));
    JET_ASSIGN(auto names, db->tableNames());
    for (const auto& name : names) {
        JET_TRY(db->tableDef(name).status());
        JET_ASSIGN(auto cursor, db->openTable(name));
        uint64_t rows = 0;
        for (; cursor->hasRow(); ++rows) {
            if (rows == kRowLimit) {
                ADD_FAILURE() << name << ": more than " << kRowLimit << " rows, the scan loops";
                return jet::Status::ok();
            }
            JET_TRY(cursor->values().status());
            JET_TRY(cursor->moveNext());
        }
        if (rowsRead != nullptr) *rowsRead += rows;
        JET_TRY(cursor->moveLast());
        for (int step = 0; step < 3 && cursor->hasRow(); ++step) {
            JET_TRY(cursor->values().status());
            JET_TRY(cursor->movePrevious());
        }
    }
    return jet::Status::ok();
}

void expectCleanOutcome(const jet::Status& status, const std::string& what) {
    if (!status.isOk()) {
        EXPECT_FALSE(status.message().empty()) << what << ": an error without a message";
    }
}

struct Edit {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

struct Patch {
    const char* fixture;
    const char* what;
    std::vector<Edit> edits;
    std::optional<jet::Status::Code> expected;  // when the damage calls for one answer
};

// Each fixture is read once: the sweeps copy it hundreds of times.
const std::vector<uint8_t>& fixtureBytes(const std::string& name) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto [it, inserted] = cache.try_emplace(name);
    if (inserted) it->second = testsupport::readFixture(name);
    return it->second;
}

std::vector<uint8_t> patched(const Patch& patch) {
    auto bytes = fixtureBytes(patch.fixture);
    for (const auto& edit : patch.edits) {
        EXPECT_LE(edit.offset + edit.bytes.size(), bytes.size()) << patch.what;
        if (edit.offset + edit.bytes.size() > bytes.size()) continue;
        std::copy(edit.bytes.begin(), edit.bytes.end(),
                  bytes.begin() + static_cast<long>(edit.offset));
    }
    return bytes;
}

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

// Offsets in testV1997.mdb (Jet 3, 2 KiB pages): catalog definition on page 2,
// Table1's definition on page 29 and its rows on page 31, a long value on
// page 57. In test2V2000.mdb (Jet 4, 4 KiB pages): MSP_PROJECTS' definition on
// pages 15 and 19, its row on page 60 at 0xEA0 (352 bytes, 74 columns), a
// chained long value on page 53.
const Patch kPatches[] = {
    {"testV1997.mdb", "unknown version byte", {{0x14, {0x02}}}, jet::Status::Code::NotSupported},
    {"testV1997.mdb",
     "Access 2007 engine name",
     {{0x04, text("Standard ACE DB")}},
     jet::Status::Code::NotSupported},
    {"testV1997.mdb",
     "encryption key set (masked byte 0x3E)",
     {{0x3E, {0xFA}}},
     jet::Status::Code::NotSupported},
    {"testV1997.mdb", "not a Jet file", {{0x04, text("Something else!")}}, std::nullopt},
    {"testV1997.mdb", "catalog page is no table definition", {{0x1000, {0x01}}}, std::nullopt},
    {"testV1997.mdb",
     "catalog definition longer than a page, continuing on itself",
     {{0x1004, {0x02, 0, 0, 0}}, {0x1008, {0xB8, 0x0B, 0, 0}}},
     std::nullopt},
    {"testV1997.mdb",
     "catalog definition longer than the file",
     {{0x1008, {0xFF, 0xFF, 0xFF, 0xFF}}},
     std::nullopt},
    {"testV1997.mdb", "catalog with 65535 columns", {{0x1000 + 25, {0xFF, 0xFF}}}, std::nullopt},
    {"testV1997.mdb",
     "catalog with 2^32-1 indexes",
     {{0x1000 + 27, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x1000 + 31, {0xFF, 0xFF, 0xFF, 0xFF}}},
     std::nullopt},
    {"testV1997.mdb",
     "page map of Table1 on a page past the end",
     {{0xE800 + 35, {0x00, 0xFF, 0xFF, 0xFF}}},
     std::nullopt},
    {"testV1997.mdb",
     "Table1's definition longer than a page, continuing on itself",
     {{0xE800 + 4, {0x1D, 0, 0, 0}}, {0xE800 + 8, {0xB8, 0x0B, 0, 0}}},
     std::nullopt},
    {"testV1997.mdb",
     "Table1 with no columns counted",
     {{0xE800 + 21, {0x00, 0x00}}},
     std::nullopt},
    {"testV1997.mdb", "data page claims 65535 rows", {{0xF800 + 8, {0xFF, 0xFF}}}, std::nullopt},
    {"testV1997.mdb", "row offset past the page end", {{0xF800 + 10, {0xFF, 0x1F}}}, std::nullopt},
    {"testV1997.mdb",
     "overflow row that points at itself",
     {{0xF800 + 10, {0xD8, 0x47}}, {0xFFD8, {0x00, 0x1F, 0x00, 0x00}}},
     std::nullopt},
    {"testV1997.mdb",
     "long-value chain that points at itself",
     {{0x1CE9C, {0x00, 0x39, 0x00, 0x00}}},
     std::nullopt},
    {"testV1997.mdb",
     "global page map turned into a reference map",
     {{0x800 + 0x77B, {0x01}}},
     std::nullopt},
    {"test2V2000.mdb",
     "two definition pages continuing on each other, the length asking for more",
     {{0x13000 + 4, {0x0F, 0, 0, 0}}, {0xF000 + 8, {0x20, 0x4E, 0, 0}}},
     std::nullopt},
    {"test2V2000.mdb",
     "definition with 65535 columns",
     {{0xF000 + 45, {0xFF, 0xFF}}},
     std::nullopt},
    {"test2V2000.mdb",
     "definition without variable columns",
     {{0xF000 + 43, {0x00, 0x00}}},
     std::nullopt},
    {"test2V2000.mdb", "row with 65535 variable slots", {{0x3CFF4, {0xFF, 0xFF}}}, std::nullopt},
    {"test2V2000.mdb", "row with 65535 columns", {{0x3CEA0, {0xFF, 0xFF}}}, std::nullopt},
    {"test2V2000.mdb",
     "long-value chain that points at itself",
     {{0x35014, {0x00, 0x35, 0x00, 0x00}}},
     std::nullopt},
};

TEST(DamagedFile, EveryPatchOpensAndReadsCleanly) {
    for (const auto& patch : kPatches) {
        SCOPED_TRACE(std::string(patch.fixture) + ": " + patch.what);
        const jet::Status status = readEverything(patched(patch));
        expectCleanOutcome(status, patch.what);
        if (patch.expected) {
            EXPECT_EQ(status.code(), *patch.expected) << status.message();
        }
    }
}

TEST(DamagedFile, NoFileTooShortForAHeaderOpens) {
    const auto& bytes = fixtureBytes("test2V2000.mdb");
    for (size_t length :
         {size_t{0}, size_t{1}, size_t{20}, size_t{0x98}, size_t{2047}, size_t{4095}}) {
        const jet::Status status = readEverything(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
        EXPECT_FALSE(status.isOk()) << length;
        expectCleanOutcome(status, "truncated to " + std::to_string(length));
    }
}

// The sweep: a few fixtures that between them hold both versions, long values
// on one page and in chains, overflow rows and the Jet 3 jump table.
struct SweepFixture {
    const char* name;
    size_t pageSize;
};
const SweepFixture kSweepFixtures[] = {
    {"testV1997.mdb", 2048},
    {"test2V1997.mdb", 2048},
    {"test2V2000.mdb", 4096},
    {"overflowTestV2000.mdb", 4096},
};
// Byte flips per fixture, spread over the pages a read touches. Fewer under
// the sanitizers, which make every read some fifty times slower.
#if defined(__SANITIZE_ADDRESS__)
#define GF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GF_SANITIZED 1
#endif
#endif
#ifdef GF_SANITIZED
constexpr size_t kFlipsPerFixture = 120;
#else
constexpr size_t kFlipsPerFixture = 1200;
#endif

// The pages that reading every table goes through: the header, the global
// page map, table definitions, and data, map and long-value pages (page type
// 0x01). Index pages are left out: reading never needs them.
std::vector<size_t> pagesToFlip(const std::vector<uint8_t>& bytes, size_t pageSize) {
    std::vector<size_t> pages = {0, 1};
    for (size_t page = 2; page < bytes.size() / pageSize; ++page) {
        const uint8_t type = bytes[page * pageSize];
        if (type == 0x01 || type == 0x02) pages.push_back(page);
    }
    return pages;
}

TEST(DamagedFile, TruncatedAnywhereGivesACleanError) {
    for (const auto& fixture : kSweepFixtures) {
        const auto& bytes = fixtureBytes(fixture.name);
        const size_t pages = bytes.size() / fixture.pageSize;
        for (size_t page = 0; page < pages; ++page) {
            for (size_t within : {size_t{0}, fixture.pageSize / 2 + 3}) {
                const size_t length = page * fixture.pageSize + within;
                const jet::Status status = readEverything(
                    std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
                expectCleanOutcome(
                    status, std::string(fixture.name) + " truncated to " + std::to_string(length));
            }
        }
    }
}

TEST(DamagedFile, FlippedBytesGiveSuccessOrACleanError) {
    constexpr uint8_t kFlips[] = {0xFF, 0x01, 0x80, 0x7F, 0x10};
    for (const auto& fixture : kSweepFixtures) {
        const auto& original = fixtureBytes(fixture.name);
        uint64_t intactRows = 0;
        ASSERT_TRUE(readEverything(original, &intactRows).isOk()) << fixture.name;

        const auto pages = pagesToFlip(original, fixture.pageSize);
        const size_t stride =
            std::max<size_t>(1, pages.size() * fixture.pageSize / kFlipsPerFixture) | 1;
        size_t flip = 0;
        for (size_t page : pages) {
            for (size_t offset = flip % stride; offset < fixture.pageSize; offset += stride) {
                auto bytes = original;
                const size_t at = page * fixture.pageSize + offset;
                bytes[at] ^= kFlips[flip++ % std::size(kFlips)];
                const jet::Status status = readEverything(std::move(bytes));
                expectCleanOutcome(
                    status, std::string(fixture.name) + " byte " + std::to_string(at) + " flipped");
            }
        }
    }
}

}  // namespace
