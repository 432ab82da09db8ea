// Atomic and durable page transactions, proved by walking the fault point:
// a crash at every single call of a transaction (with several ways for the
// disk to lose what was not synced), an I/O error at every single call, a
// crash and an error at every call of a recovery, and damaged journals of
// every kind. Afterwards the database holds exactly the old or exactly the
// new bytes, never anything between.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "jet/journal/journal.h"
#include "jet/journal/journal_format.h"
#include "jet/journal/journal_records.h"
#include "jet/util/crc64.h"
#include "tests/jet/transaction_scenario.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/faulty_file_system.h"

namespace {

using testsupport::Bytes;
using testsupport::CrashFileSystem;
using testsupport::FaultPlan;
using testsupport::FaultyFileSystem;
using testsupport::kDatabasePath;
using testsupport::kJournalPath;
using testsupport::TransactionScenario;

constexpr uint64_t kSeedsPerCrash = 6;

struct JournalSetup {
    uint32_t pageSize;
    // A journal file left idle by an earlier, larger transaction (its Pager
    // kept it): its stale records must never pass for the next one's.
    bool earlierJournal;
    bool removeJournalOnClose;
    // Only new pages: nothing to journal but the length to cut back to.
    bool appendOnly = false;
};

std::string setupName(const ::testing::TestParamInfo<JournalSetup>& info) {
    std::ostringstream name;
    name << "page" << info.param.pageSize << (info.param.earlierJournal ? "_reused" : "_fresh")
         << (info.param.removeJournalOnClose ? "_removed" : "_kept")
         << (info.param.appendOnly ? "_appendOnly" : "");
    return name.str();
}

// Names the setup in test output instead of dumping its bytes.
void PrintTo(const JournalSetup& setup, std::ostream* out) {
    *out << setup.pageSize << "-byte pages" << (setup.earlierJournal ? ", reused journal" : "")
         << (setup.removeJournalOnClose ? "" : ", journal kept")
         << (setup.appendOnly ? ", appends only" : "");
}

jet::PagerOptions optionsOf(const JournalSetup& setup) {
    jet::PagerOptions options;
    options.removeJournalOnClose = setup.removeJournalOnClose;
    return options;
}

// The files a setup starts from: the database and, for a reused journal,
// the journal an earlier transaction left; made once per test.
struct Prepared {
    TransactionScenario scenario;
    Bytes database;
    std::optional<Bytes> journal;

    void install(CrashFileSystem& disk) const {
        disk.install(kDatabasePath, database);
        if (journal) disk.install(kJournalPath, *journal);
    }
};

Prepared prepare(const JournalSetup& setup) {
    Prepared prepared;
    prepared.scenario = TransactionScenario::make(setup.pageSize);
    if (setup.appendOnly) {
        prepared.scenario.writes.clear();
        prepared.scenario.startFrom(prepared.scenario.before);
    }
    CrashFileSystem disk;
    disk.install(kDatabasePath, prepared.scenario.before);
    if (setup.earlierJournal) {
        TransactionScenario earlier;
        earlier.pageSize = setup.pageSize;
        for (uint32_t page = 1; page <= 4; ++page) {
            earlier.writes.emplace_back(page, testsupport::patternPage(setup.pageSize, page, 9));
        }
        earlier.startFrom(prepared.scenario.before);
        jet::PagerOptions keep;
        keep.removeJournalOnClose = false;
        jet::Status status = earlier.run(disk, keep);
        EXPECT_TRUE(status.isOk()) << status.message();
        prepared.scenario.startFrom(*disk.contents(kDatabasePath));
        prepared.journal = disk.contents(kJournalPath);
    }
    prepared.database = prepared.scenario.before;
    return prepared;
}

std::string describe(const char* what, uint64_t at, uint64_t seed) {
    return std::string(what) + " at call " + std::to_string(at) + ", seed " + std::to_string(seed);
}

class JournalFaultTest : public ::testing::TestWithParam<JournalSetup> {};

INSTANTIATE_TEST_SUITE_P(
    AllSetups, JournalFaultTest,
    ::testing::Values(JournalSetup{2048, false, true}, JournalSetup{4096, false, true},
                      JournalSetup{2048, true, false}, JournalSetup{4096, true, false},
                      JournalSetup{4096, true, true}, JournalSetup{2048, false, true, true}),
    setupName);

TEST_P(JournalFaultTest, EveryCrashPointRecoversToTheOldOrTheNewFile) {
    const JournalSetup setup = GetParam();
    const Prepared prepared = prepare(setup);
    const TransactionScenario& scenario = prepared.scenario;
    int rolledBack = 0;
    int sawOld = 0;
    int sawNew = 0;
    uint64_t at = 1;
    for (bool done = false; !done; ++at) {
        for (uint64_t seed = 0; seed < kSeedsPerCrash && !done; ++seed) {
            CrashFileSystem disk;
            prepared.install(disk);
            FaultyFileSystem faulty(disk);
            faulty.setPlan(FaultPlan::crashAt(at));
            jet::Status committed = scenario.run(faulty, optionsOf(setup));
            if (!faulty.struck()) {
                ASSERT_TRUE(committed.isOk()) << committed.message();
                EXPECT_EQ(disk.contents(kDatabasePath), scenario.after);
                done = true;
                break;
            }
            disk.crash(seed * 1000 + at);

            auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(recovered.isOk())
                << describe("crash", at, seed) << ": " << recovered.status().message();
            auto bytes = disk.contents(kDatabasePath);
            ASSERT_TRUE(bytes.has_value()) << describe("crash", at, seed);
            const bool isOld = *bytes == scenario.before;
            const bool isNew = *bytes == scenario.after;
            EXPECT_TRUE(isOld || isNew) << describe("crash", at, seed) << ": a mixed file";
            if (committed.isOk()) {
                EXPECT_TRUE(isNew) << describe("crash", at, seed) << ": a committed change lost";
            }
            EXPECT_FALSE(disk.contents(kJournalPath).has_value()) << describe("crash", at, seed);
            rolledBack += *recovered ? 1 : 0;
            sawOld += isOld ? 1 : 0;
            sawNew += isNew ? 1 : 0;
        }
    }
    // The walk went through the whole protocol and met every outcome.
    EXPECT_GT(at, 15u);
    EXPECT_GT(rolledBack, 0);
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

TEST_P(JournalFaultTest, EveryFailedCallIsReportedAndLeavesTheFileAsItWas) {
    const JournalSetup setup = GetParam();
    const Prepared prepared = prepare(setup);
    const TransactionScenario& scenario = prepared.scenario;
    for (int error : {ENOSPC, EIO}) {
        for (bool persistent : {false, true}) {
            uint64_t at = 1;
            for (bool done = false; !done; ++at) {
                std::string where = std::string(std::strerror(error)) +
                                    (persistent ? " from" : " once at") + " call " +
                                    std::to_string(at);
                CrashFileSystem disk;
                prepared.install(disk);
                FaultyFileSystem faulty(disk);
                faulty.setPlan(FaultPlan::errorAt(at, error, persistent));
                jet::Status committed = scenario.run(faulty, optionsOf(setup));
                if (!faulty.struck()) {
                    ASSERT_TRUE(committed.isOk()) << committed.message();
                    EXPECT_EQ(disk.contents(kDatabasePath), scenario.after);
                    done = true;
                    continue;
                }
                if (committed.isOk()) {
                    // The fault met the Pager's close, after the commit.
                    EXPECT_EQ(disk.contents(kDatabasePath), scenario.after) << where;
                    continue;
                }
                const std::string& message = committed.message();
                EXPECT_EQ(committed.code(), jet::Status::Code::IOError) << where;
                EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
                EXPECT_TRUE(message.starts_with(kDatabasePath)) << message;
                const bool outcomeOpen = message.find("may or may not") != std::string::npos;
                if (!persistent) {
                    EXPECT_FALSE(outcomeOpen) << message;
                    EXPECT_EQ(disk.contents(kDatabasePath), scenario.before) << where;
                }

                auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
                ASSERT_TRUE(recovered.isOk()) << where << ": " << recovered.status().message();
                auto bytes = disk.contents(kDatabasePath);
                if (outcomeOpen) {
                    EXPECT_TRUE(bytes == scenario.before || bytes == scenario.after) << where;
                    continue;
                }
                EXPECT_EQ(bytes, scenario.before) << where << ": " << message;
                // Once the disk works again, the same change goes through.
                jet::Status retried = scenario.run(disk, optionsOf(setup));
                EXPECT_TRUE(retried.isOk()) << where << ": " << retried.message();
                EXPECT_EQ(disk.contents(kDatabasePath), scenario.after) << where;
            }
        }
    }
}

// Once its Pager has closed, a finished transaction's journal never comes
// back hot after a power cut: it would stand in the way of (or undo) a later
// change by a program that knows nothing of the journal.
TEST_P(JournalFaultTest, AClosedPagersJournalNeverComesBackHot) {
    const JournalSetup setup = GetParam();
    const Prepared prepared = prepare(setup);
    const TransactionScenario& scenario = prepared.scenario;
    const uint32_t page = setup.appendOnly ? 6 : 2;  // one the transaction wrote
    for (uint64_t seed = 0; seed < 3 * kSeedsPerCrash; ++seed) {
        CrashFileSystem disk;
        prepared.install(disk);
        ASSERT_TRUE(scenario.run(disk, optionsOf(setup)));
        Bytes later = scenario.after;
        later[uint64_t{page} * setup.pageSize + 1] ^= 0xFF;
        {
            auto file = disk.openFile(kDatabasePath, jet::OpenMode::ReadWrite);
            ASSERT_TRUE(file);
            ASSERT_TRUE((*file)->writeAt(uint64_t{page} * setup.pageSize,
                                         std::span<const uint8_t>(later).subspan(
                                             uint64_t{page} * setup.pageSize, setup.pageSize)));
            ASSERT_TRUE((*file)->sync());
        }
        disk.crash(seed);
        auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
        ASSERT_TRUE(recovered.isOk()) << "seed " << seed << ": " << recovered.status().message();
        EXPECT_FALSE(*recovered) << "seed " << seed;
        EXPECT_EQ(disk.contents(kDatabasePath), later) << "seed " << seed;
    }
}

// Recovery and damaged journals depend on the page size and on stale sectors
// of a reused journal, not on what a Pager does at close.
class JournalRecoveryTest : public ::testing::TestWithParam<JournalSetup> {};

INSTANTIATE_TEST_SUITE_P(AllJournals, JournalRecoveryTest,
                         ::testing::Values(JournalSetup{2048, false, true},
                                           JournalSetup{4096, false, true},
                                           JournalSetup{4096, true, false}),
                         setupName);

// A database written in place and its hot journal, as a writer that died
// part way through writing its pages leaves them (`whole`: after writing every
// page, the file extended, nothing synced).
struct HotState {
    TransactionScenario scenario;
    Bytes database;
    Bytes journal;
};

HotState makeHotState(const JournalSetup& setup, bool whole = false) {
    HotState hot;
    const Prepared prepared = prepare(setup);
    const TransactionScenario& scenario = prepared.scenario;
    for (uint64_t at = 1; at < 200; ++at) {
        CrashFileSystem disk;
        prepared.install(disk);
        FaultyFileSystem faulty(disk);
        faulty.setPlan(FaultPlan::errorAt(at, EIO, true));
        (void)scenario.run(faulty, optionsOf(setup));
        if (!faulty.struck()) break;
        auto journal = jet::Journal::openExisting(disk, kJournalPath);
        const Bytes database = *disk.contents(kDatabasePath);
        const bool written = whole ? database == scenario.after
                                   : database != scenario.before && database != scenario.after;
        if (journal.isOk() && journal->condition() == jet::JournalCondition::Hot && written) {
            hot = {scenario, database, *disk.contents(kJournalPath)};
        }
    }
    EXPECT_FALSE(hot.journal.empty()) << "no fault point left a hot journal";
    return hot;
}

// Recovers `hot` with a crash at every call in turn, then recovers again:
// the database must end as `expected` every time, the journal gone. The
// recovery that no crash stops must report `rolledBack`.
void expectEveryCrashDuringRecoveryEndsAs(const HotState& hot, const Bytes& expected,
                                          bool rolledBack) {
    uint64_t at = 1;
    for (bool done = false; !done; ++at) {
        for (uint64_t seed = 0; seed < kSeedsPerCrash && !done; ++seed) {
            CrashFileSystem disk;
            disk.install(kDatabasePath, hot.database);
            disk.install(kJournalPath, hot.journal);
            FaultyFileSystem faulty(disk);
            faulty.setPlan(FaultPlan::crashAt(at));
            auto first = jet::recoverIfNeeded(faulty, kDatabasePath);
            if (!faulty.struck()) {
                ASSERT_TRUE(first.isOk()) << first.status().message();
                EXPECT_EQ(*first, rolledBack);
                EXPECT_EQ(disk.contents(kDatabasePath), expected);
                done = true;
                break;
            }
            disk.crash(seed * 1000 + at);
            auto second = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(second.isOk())
                << describe("crash", at, seed) << ": " << second.status().message();
            EXPECT_EQ(disk.contents(kDatabasePath), expected) << describe("crash", at, seed);
            EXPECT_FALSE(disk.contents(kJournalPath).has_value()) << describe("crash", at, seed);
        }
    }
    EXPECT_GT(at, 8u);
}

TEST_P(JournalRecoveryTest, EveryCrashDuringRecoveryIsRecoveredAgain) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    expectEveryCrashDuringRecoveryEndsAs(hot, hot.scenario.before, true);
}

// A read that fails must never make a hot journal look incomplete: that
// would leave the half-written database as it is.
TEST_P(JournalRecoveryTest, EveryFailedCallDuringRecoveryIsReportedAndMendedLater) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    for (bool persistent : {false, true}) {
        for (uint64_t at = 1;; ++at) {
            CrashFileSystem disk;
            disk.install(kDatabasePath, hot.database);
            disk.install(kJournalPath, hot.journal);
            FaultyFileSystem faulty(disk);
            faulty.setPlan(FaultPlan::errorAt(at, EIO, persistent));
            auto first = jet::recoverIfNeeded(faulty, kDatabasePath);
            if (!faulty.struck()) {
                ASSERT_TRUE(first.isOk());
                break;
            }
            ASSERT_FALSE(first.isOk()) << "call " << at;
            EXPECT_NE(first.status().message().find(std::strerror(EIO)), std::string::npos)
                << first.status().message();
            auto second = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(second.isOk()) << "call " << at << ": " << second.status().message();
            EXPECT_EQ(disk.contents(kDatabasePath), hot.scenario.before) << "call " << at;
        }
    }
}

// Runs recovery over a damaged copy of the hot journal. Nothing it does may
// crash, and the database must end exactly as before the transaction (the
// journal was still whole enough) or exactly as it was (nothing written).
struct DamagedRun {
    jet::Result<bool> recovered;
    Bytes database;
    bool journalLeft;
};

DamagedRun recoverWith(const HotState& hot, const Bytes& journal) {
    CrashFileSystem disk;
    disk.install(kDatabasePath, hot.database);
    disk.install(kJournalPath, journal);
    auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
    return {std::move(recovered), *disk.contents(kDatabasePath),
            disk.contents(kJournalPath).has_value()};
}

jet::JournalHeader headerOf(const Bytes& journal) {
    auto header = jet::decodeJournalHeader(
        std::span<const uint8_t, jet::kJournalSectorSize>(journal.data(), jet::kJournalSectorSize));
    EXPECT_TRUE(header.isOk());
    return header.isOk() ? *header : jet::JournalHeader{};
}

// The bytes of the journal that its header and records take.
size_t journalLength(const Bytes& journal) {
    jet::JournalHeader header = headerOf(journal);
    return jet::kJournalSectorSize * (1 + jet::journalBodySectors(header));
}

TEST_P(JournalRecoveryTest, ATruncatedJournalIsNeverRolledBack) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    // A reused journal file may run on past its records with stale sectors;
    // cutting those off loses nothing.
    const size_t whole = journalLength(hot.journal);
    for (size_t length = 0; length < hot.journal.size(); length += length % 512 < 16 ? 1 : 37) {
        Bytes journal(hot.journal.begin(), hot.journal.begin() + static_cast<ptrdiff_t>(length));
        DamagedRun run = recoverWith(hot, journal);
        ASSERT_TRUE(run.recovered.isOk()) << length << ": " << run.recovered.status().message();
        EXPECT_EQ(*run.recovered, length >= whole);
        EXPECT_EQ(run.database, length >= whole ? hot.scenario.before : hot.database)
            << "journal cut to " << length << " bytes";
        EXPECT_FALSE(run.journalLeft);
    }
}

// Flips one byte at a time. A byte that the checks cover (header fields,
// sector stamps, records) makes the journal untrusted: nothing is written.
// The only bytes they leave out are padding, whose damage changes nothing.
TEST_P(JournalRecoveryTest, AJournalWithAnyByteDamagedNeverWritesGarbage) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    const jet::JournalHeader header = headerOf(hot.journal);
    const uint64_t streamBytes = jet::journalRecordSize(header) * header.recordCount;
    const size_t whole = journalLength(hot.journal);
    auto covered = [&](size_t offset) {
        if (offset < jet::kJournalSectorSize) return offset < 64;
        if (offset >= whole) return false;  // stale sectors of a reused journal
        size_t within = (offset - jet::kJournalSectorSize) % jet::kJournalSectorSize;
        if (within < jet::kJournalStampSize) return true;
        uint64_t sector = (offset - jet::kJournalSectorSize) / jet::kJournalSectorSize;
        return sector * jet::kJournalSectorPayload + (within - jet::kJournalStampSize) <
               streamBytes;
    };
    // Every byte of the header's fields and of every sector's stamp; a sample
    // of the rest, which the same checksums guard.
    auto nextOffset = [](size_t offset) {
        if (offset < 72 || offset % 512 < 7) return offset + 1;
        size_t sample = offset + 97;
        size_t nextStamp = (offset / 512 + 1) * 512;
        return std::min(sample, nextStamp);
    };
    for (size_t offset = 0; offset < hot.journal.size(); offset = nextOffset(offset)) {
        Bytes journal = hot.journal;
        journal[offset] ^= 0x5A;
        DamagedRun run = recoverWith(hot, journal);
        ASSERT_TRUE(run.recovered.isOk()) << offset << ": " << run.recovered.status().message();
        if (covered(offset)) {
            EXPECT_EQ(run.database, hot.database) << "damage at " << offset << " was trusted";
        } else {
            EXPECT_EQ(run.database, hot.scenario.before) << "padding at " << offset;
        }
    }
}

// Headers that pass their checksum but whose fields are wrong, or which do
// not match the body after them.
TEST_P(JournalRecoveryTest, AJournalHeaderThatDoesNotFitItsBodyIsNeverRolledBack) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    struct Case {
        const char* name;
        std::function<void(jet::JournalHeader&)> change;
    };
    const Case cases[] = {
        {"a later sequence", [](auto& h) { h.sequence += 1; }},
        {"an earlier sequence", [](auto& h) { h.sequence -= 1; }},
        {"one record more", [](auto& h) { h.recordCount += 1; }},
        {"one record less", [](auto& h) { h.recordCount -= 1; }},
        {"another page size", [](auto& h) { h.pageSize = h.pageSize == 4096 ? 2048 : 4096; }},
        {"a larger original length", [](auto& h) { h.originalLength += h.pageSize; }},
        {"a huge record count", [](auto& h) { h.recordCount = 0x7FFFFFFF; }},
    };
    for (const auto& c : cases) {
        jet::JournalHeader changed = headerOf(hot.journal);
        c.change(changed);
        Bytes journal = hot.journal;
        jet::encodeJournalHeader(changed, std::span<uint8_t, jet::kJournalSectorSize>(
                                              journal.data(), jet::kJournalSectorSize));
        DamagedRun run = recoverWith(hot, journal);
        ASSERT_TRUE(run.recovered.isOk()) << c.name << ": " << run.recovered.status().message();
        EXPECT_EQ(run.database, hot.database) << c.name;
    }
}

TEST_P(JournalRecoveryTest, RandomBytesAsAJournalAreRemovedWithoutATouch) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    std::mt19937_64 random(GetParam().pageSize);
    for (int round = 0; round < 200; ++round) {
        Bytes journal(random() % 20000);
        for (auto& byte : journal) byte = static_cast<uint8_t>(random());
        if (round % 2 == 0 && journal.size() >= jet::kJournalSectorSize) {
            // Keep a sound header so the body checks are what stops it.
            std::copy_n(hot.journal.begin(), jet::kJournalSectorSize, journal.begin());
        }
        DamagedRun run = recoverWith(hot, journal);
        ASSERT_TRUE(run.recovered.isOk()) << round << ": " << run.recovered.status().message();
        EXPECT_EQ(run.database, hot.database) << "round " << round;
        EXPECT_FALSE(run.journalLeft);
    }
}

TEST_P(JournalRecoveryTest, AJournalOfALaterFormatIsLeftAloneWithAnError) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    Bytes journal = hot.journal;
    journal[8] = jet::kJournalFormatVersion + 1;
    jet::storeLittleEndian64(std::span<uint8_t>(journal).subspan(56),
                             jet::Crc64::of(std::span<const uint8_t>(journal).first(56)));
    DamagedRun run = recoverWith(hot, journal);
    ASSERT_FALSE(run.recovered.isOk());
    EXPECT_EQ(run.recovered.status().code(), jet::Status::Code::NotSupported);
    EXPECT_TRUE(run.recovered.status().message().starts_with(kJournalPath))
        << run.recovered.status().message();
    EXPECT_EQ(run.database, hot.database);
    EXPECT_TRUE(run.journalLeft);
}

// After a crash, another program (Access ignores the journal) may have
// changed the database, or the user may have put another copy in its place.
// A journal that cannot belong to the file is not rolled into it: its
// length, or a sector of a journaled page that holds neither the page's old
// bytes nor its new ones, tells.
TEST_P(JournalRecoveryTest, AJournalThatDoesNotFitTheDatabaseIsRefused) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    const uint32_t pageSize = GetParam().pageSize;
    Bytes shorter(hot.scenario.before.begin(), hot.scenario.before.end() - pageSize);
    Bytes longer = hot.scenario.after;
    longer.resize(longer.size() + pageSize, 0x77);
    Bytes oneSectorChanged = hot.database;
    oneSectorChanged[5 * pageSize + 700] ^= 1;  // page 5 is journaled
    const Bytes anotherFile = testsupport::patternFile(pageSize, 6, 9);
    for (const Bytes& database : {shorter, longer, oneSectorChanged, anotherFile}) {
        CrashFileSystem disk;
        disk.install(kDatabasePath, database);
        disk.install(kJournalPath, hot.journal);
        auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
        ASSERT_FALSE(recovered.isOk());
        EXPECT_EQ(recovered.status().code(), jet::Status::Code::Corruption);
        const std::string& message = recovered.status().message();
        EXPECT_TRUE(message.starts_with(kDatabasePath)) << message;
        EXPECT_NE(message.find(kJournalPath), std::string::npos) << message;
        EXPECT_EQ(disk.contents(kDatabasePath), database);
        EXPECT_TRUE(disk.contents(kJournalPath).has_value());
    }
}

// The journal an earlier build left (records without the sums of their new
// bytes) is still rolled back.
TEST_P(JournalRecoveryTest, AJournalOfTheFirstFormatIsStillRolledBack) {
    const HotState hot = makeHotState(GetParam());
    ASSERT_FALSE(hot.journal.empty());
    jet::JournalHeader header = headerOf(hot.journal);
    CrashFileSystem disk;
    disk.install(kJournalPath, hot.journal);
    auto current = disk.openFile(kJournalPath, jet::OpenMode::ReadOnly);
    ASSERT_TRUE(current);
    jet::JournalRecordReader reader(**current, header);
    ASSERT_TRUE(reader.start());
    std::vector<std::pair<uint32_t, Bytes>> records;
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        Bytes original(header.pageSize);
        auto number = reader.next(original);
        ASSERT_TRUE(number) << number.status().message();
        records.emplace_back(*number, std::move(original));
    }
    header.version = jet::kJournalFormatWithoutNewSums;
    const std::string firstFormatPath = "/data/first-format-journal";
    auto firstFormat = disk.createFile(firstFormatPath);
    ASSERT_TRUE(firstFormat);
    jet::JournalRecordWriter writer(**firstFormat, header);
    for (const auto& [number, original] : records) ASSERT_TRUE(writer.add(number, original, {}));
    ASSERT_TRUE(writer.finish());

    DamagedRun run = recoverWith(hot, *disk.contents(firstFormatPath));
    ASSERT_TRUE(run.recovered.isOk()) << run.recovered.status().message();
    EXPECT_TRUE(*run.recovered);
    EXPECT_EQ(run.database, hot.scenario.before);
    EXPECT_FALSE(run.journalLeft);
}

// A power cut may undo the idle header of a committed transaction, whose
// pages all reached the database: recovery keeps that change, and a crash
// during that recovery changes nothing. Any page short of the new state (one
// byte, a missing append) or a new-state sum that does not check out makes
// it a rollback, never a mix.
TEST_P(JournalRecoveryTest, AChangeThatReachedTheDatabaseWholeIsKept) {
    const HotState hot = makeHotState(GetParam(), true);
    ASSERT_FALSE(hot.journal.empty());
    const uint32_t pageSize = GetParam().pageSize;
    expectEveryCrashDuringRecoveryEndsAs(hot, hot.scenario.after, false);

    struct Short {
        const char* name;
        std::function<void(Bytes& database, Bytes& journal)> change;
    };
    const Short cases[] = {
        // A torn write: the page's first sectors new, the rest old.
        {"half the sectors of a journaled page",
         [&](Bytes& d, Bytes&) {
             const size_t at = 2 * pageSize + pageSize / 2;
             std::copy_n(hot.scenario.before.begin() + static_cast<ptrdiff_t>(at), pageSize / 2,
                         d.begin() + static_cast<ptrdiff_t>(at));
         }},
        {"one byte of an appended page", [&](Bytes& d, Bytes&) { d[d.size() - 3] ^= 1; }},
        {"the last append missing", [&](Bytes& d, Bytes&) { d.resize(d.size() - pageSize); }},
        {"a damaged new-state sum", [](Bytes&, Bytes& j) { j[66] ^= 0x10; }},
        {"a damaged sum of the new state's bytes", [](Bytes&, Bytes& j) { j[75] ^= 0x10; }},
    };
    for (const auto& c : cases) {
        Bytes database = hot.database;
        Bytes journal = hot.journal;
        c.change(database, journal);
        CrashFileSystem disk;
        disk.install(kDatabasePath, database);
        disk.install(kJournalPath, journal);
        auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
        ASSERT_TRUE(recovered.isOk()) << c.name << ": " << recovered.status().message();
        EXPECT_TRUE(*recovered) << c.name;
        EXPECT_EQ(disk.contents(kDatabasePath), hot.scenario.before) << c.name;
    }
}

// A writer killed just before its database sync leaves every page of its
// change in the page cache, not yet on the disk. The recovery that keeps the
// change must put it on the disk before it lets the journal go: a power cut
// right after that recovery still finds the whole change.
TEST_P(JournalFaultTest, AChangeKeptFromADeadWritersPageCacheSurvivesAPowerCut) {
    const JournalSetup setup = GetParam();
    const Prepared prepared = prepare(setup);
    const TransactionScenario& scenario = prepared.scenario;
    bool found = false;
    for (uint64_t at = 1; at < 200 && !found; ++at) {
        for (uint64_t seed = 0; seed < kSeedsPerCrash; ++seed) {
            CrashFileSystem disk;
            prepared.install(disk);
            FaultyFileSystem faulty(disk);
            faulty.setPlan(FaultPlan::crashAt(at));
            (void)scenario.run(faulty, optionsOf(setup));
            ASSERT_TRUE(faulty.struck()) << "no call left the whole change unsynced";
            if (disk.contents(kDatabasePath) != scenario.after) break;
            found = true;
            auto kept = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(kept.isOk()) << kept.status().message();
            EXPECT_FALSE(*kept);
            disk.crash(seed * 1000 + at);
            auto again = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(again.isOk()) << again.status().message();
            EXPECT_EQ(disk.contents(kDatabasePath), scenario.after) << describe("crash", at, seed);
        }
    }
    EXPECT_TRUE(found);
}

// The journal file stays between transactions, its last header idle but not
// synced. A crash anywhere in the next transaction, or just before it, must
// never bring back the file from before the first, which was committed.
TEST_P(JournalFaultTest, ACrashInTheNextTransactionKeepsTheOneCommittedBefore) {
    const JournalSetup setup = GetParam();
    const Prepared prepared = prepare(setup);
    const TransactionScenario& first = prepared.scenario;
    TransactionScenario second = TransactionScenario::make(setup.pageSize, 3);
    second.startFrom(first.after);
    int sawFirst = 0;
    int sawSecond = 0;
    uint64_t at = 1;
    for (bool done = false; !done; ++at) {
        for (uint64_t seed = 0; seed < kSeedsPerCrash && !done; ++seed) {
            CrashFileSystem disk;
            prepared.install(disk);
            FaultyFileSystem faulty(disk);
            jet::Status committed = [&]() -> jet::Status {
                JET_ASSIGN(auto file, faulty.openFile(kDatabasePath, jet::OpenMode::ReadWrite));
                JET_ASSIGN(auto pager, jet::Pager::create(faulty, *file, kDatabasePath,
                                                          setup.pageSize, optionsOf(setup)));
                {
                    JET_ASSIGN(auto tx, pager->begin());
                    JET_TRY(first.apply(tx));
                    JET_TRY(tx.commit());
                }
                faulty.setPlan(FaultPlan::crashAt(at));
                JET_ASSIGN(auto tx, pager->begin());
                JET_TRY(second.apply(tx));
                return tx.commit();
            }();
            if (!faulty.struck()) {
                ASSERT_TRUE(committed.isOk()) << committed.message();
                EXPECT_EQ(disk.contents(kDatabasePath), second.after);
                done = true;
                break;
            }
            disk.crash(seed * 1000 + at);
            auto recovered = jet::recoverIfNeeded(disk, kDatabasePath);
            ASSERT_TRUE(recovered.isOk())
                << describe("crash", at, seed) << ": " << recovered.status().message();
            auto bytes = disk.contents(kDatabasePath);
            const bool isFirst = bytes == first.after;
            const bool isSecond = bytes == second.after;
            EXPECT_TRUE(isFirst || isSecond)
                << describe("crash", at, seed)
                << (bytes == first.before ? ": the committed change was lost" : ": a mixed file");
            if (committed.isOk()) {
                EXPECT_TRUE(isSecond) << describe("crash", at, seed);
            }
            sawFirst += isFirst ? 1 : 0;
            sawSecond += isSecond ? 1 : 0;
        }
    }
    EXPECT_GT(at, 10u);
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
}

}  // namespace
