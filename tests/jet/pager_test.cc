// The transaction API the write side uses: what a transaction sees, what
// reaches the file and when, the calls it refuses, the locks it takes, and the
// stamp other processes' caches compare.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "jet/journal/journal.h"
#include "jet/journal/pager.h"
#include "tests/jet/transaction_scenario.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/faulty_file_system.h"

namespace {

using testsupport::Bytes;
using testsupport::kDatabasePath;
using testsupport::kJournalPath;
using testsupport::patternPage;

// Every file, page and buffer in these tests is this size. create refuses 0, 1000, 256 and 1 << 17
// (see RefusesCallsThatDoNotFitTheFile), so this must stay a size it accepts.
constexpr uint32_t kPageSize = 2048;

// Each test gets its own simulated disk holding a four-page database and an open read-write handle
// to it. makePager builds a Pager over that handle, and fileBytes shows what the disk holds right
// now without going through any pager.
class PagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Four pages of generation 1. The test reading page 2 expects it to equal
        // patternPage(kPageSize, 2, 1).
        original_ = testsupport::patternFile(kPageSize, 4, 1);
        disk_.install(kDatabasePath, original_);
        // Tests that install different database bytes reopen the handle the same way before making
        // a pager, so it reads the new contents.
        file_ = std::move(disk_.openFile(kDatabasePath, jet::OpenMode::ReadWrite)).value();
    }

    // Uses EXPECT_TRUE because gtest's ASSERT macros only work in functions returning void. The
    // status message is printed so a refused create explains itself.
    std::unique_ptr<jet::Pager> makePager(jet::PagerOptions options = {}) {
        auto pager = jet::Pager::create(disk_, *file_, kDatabasePath, kPageSize, options);
        EXPECT_TRUE(pager.isOk()) << pager.status().message();
        return std::move(pager).value();
    }

    // Reads the disk's copy directly, so it shows only what has reached the file and never what a
    // transaction holds in memory.
    Bytes fileBytes() const { return *disk_.contents(kDatabasePath); }

    // The simulated disk every PagerTest works on. The crash test copies files into it from a
    // separate disk.
    testsupport::CrashFileSystem disk_;
    std::unique_ptr<jet::File> file_;
    // The starting bytes, kept so tests can check that nothing reached the file.
    Bytes original_;
};

TEST_F(PagerTest, ATransactionSeesItsOwnPagesAndTheFileSeesThemOnlyAfterCommit) {
    auto pager = makePager();
    auto tx = pager->begin();
    ASSERT_TRUE(tx.isOk()) << tx.status().message();
    // Generation 5 differs from the file's generation 1, so each page read back shows which copy
    // it came from.
    const Bytes changed = patternPage(kPageSize, 1, 5);
    const Bytes added = patternPage(kPageSize, 4, 5);
    ASSERT_TRUE(tx->write(1, changed).isOk());
    // The file has pages 0 to 3, so the appended page gets number 4 and the count becomes 5.
    auto number = tx->appendPage(added);
    ASSERT_TRUE(number.isOk());
    EXPECT_EQ(*number, 4u);
    EXPECT_EQ(tx->pageCount(), 5u);
    // Both the rewritten page and the appended page are listed, in ascending order.
    EXPECT_EQ(tx->changedPages(), (std::vector<uint32_t>{1, 4}));

    Bytes page(kPageSize);
    ASSERT_TRUE(tx->read(1, page).isOk());
    EXPECT_EQ(page, changed);
    ASSERT_TRUE(tx->read(4, page).isOk());
    EXPECT_EQ(page, added);
    // Page 2 was not touched, so the read comes from the file and returns its generation 1 bytes.
    ASSERT_TRUE(tx->read(2, page).isOk());
    EXPECT_EQ(page, patternPage(kPageSize, 2, 1));
    // Before commit the disk still holds exactly the original bytes: neither the write nor the
    // append has reached it.
    EXPECT_EQ(fileBytes(), original_);

    ASSERT_TRUE(tx->commit().isOk());
    // This is the original with pages 1 and 4 put in. Page 4 lies just past the original's four
    // pages.
    Bytes expected = original_;
    testsupport::putPage(expected, kPageSize, 1, changed);
    testsupport::putPage(expected, kPageSize, 4, added);
    EXPECT_EQ(fileBytes(), expected);
    // A committed transaction is closed, and later calls on it are refused (see
    // RefusesCallsThatDoNotFitTheFile).
    EXPECT_FALSE(tx->isOpen());
}

TEST_F(PagerTest, RollbackAndAnAbandonedTransactionLeaveTheFileAlone) {
    auto pager = makePager();
    {
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk());
        ASSERT_TRUE(tx->write(0, patternPage(kPageSize, 0, 7)).isOk());
        tx->rollback();
        EXPECT_FALSE(tx->isOpen());
    }
    {
        auto tx = pager->begin();
        // begin refuses while another transaction is open, so this begin only succeeds if rollback
        // let go of the pager.
        ASSERT_TRUE(tx.isOk()) << "the rolled back transaction still holds the pager";
        ASSERT_TRUE(tx->appendPage(patternPage(kPageSize, 4, 7)).isOk());
    }  // abandoned
    // Neither the rolled-back write nor the append of the transaction dropped at the closing brace
    // reached the file.
    EXPECT_EQ(fileBytes(), original_);
    auto tx = pager->begin();
    // Destroying an open transaction must release the pager, or this begin would be refused as
    // nested.
    EXPECT_TRUE(tx.isOk()) << "the abandoned transaction still holds the pager";
}

TEST_F(PagerTest, RefusesCallsThatDoNotFitTheFile) {
    auto pager = makePager();
    auto tx = pager->begin();
    ASSERT_TRUE(tx.isOk());
    Bytes page(kPageSize);
    Bytes shortPage(kPageSize - 1);
    // The file has four pages, so page 4 lies past the end for both write and read. Only
    // appendPage can add it.
    EXPECT_EQ(tx->write(4, page).code(), jet::Status::Code::InvalidArgument);
    // Buffers must be exactly one page. One byte short is refused by write, read and appendPage
    // alike.
    EXPECT_EQ(tx->write(0, shortPage).code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(tx->read(4, page).code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(tx->read(0, shortPage).code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(tx->appendPage(shortPage).status().code(), jet::Status::Code::InvalidArgument);
    // Error messages begin with the database path that was given to create.
    EXPECT_TRUE(tx->write(4, page).message().starts_with(kDatabasePath));

    auto nested = pager->begin();
    // Only one transaction at a time per pager. A second begin while tx is open gives
    // InvalidArgument, not the Busy code the write lock uses.
    EXPECT_EQ(nested.status().code(), jet::Status::Code::InvalidArgument);

    // Every write above was refused, so this commit has nothing to write and the file stays the
    // original.
    ASSERT_TRUE(tx->commit().isOk());
    // After commit the transaction refuses further writes and a second commit.
    EXPECT_EQ(tx->write(0, page).code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(tx->commit().code(), jet::Status::Code::InvalidArgument);
    EXPECT_EQ(fileBytes(), original_);

    // create refuses each of these page sizes, while 2048 is accepted in every other test.
    for (uint32_t size : {0u, 1000u, 256u, 1u << 17}) {
        EXPECT_FALSE(jet::Pager::create(disk_, *file_, kDatabasePath, size).isOk()) << size;
    }
}

TEST_F(PagerTest, AFileOfPartPagesIsRefusedNamingTheFile) {
    Bytes uneven = original_;
    // The extra 100 bytes leave the file length short of a whole number of 2048-byte pages.
    uneven.resize(uneven.size() + 100);
    disk_.install(kDatabasePath, uneven);
    file_ = std::move(disk_.openFile(kDatabasePath, jet::OpenMode::ReadWrite)).value();
    // create itself succeeds here. The uneven length is reported by begin, as Corruption.
    auto tx = makePager()->begin();
    ASSERT_FALSE(tx.isOk());
    EXPECT_EQ(tx.status().code(), jet::Status::Code::Corruption);
    EXPECT_TRUE(tx.status().message().starts_with(kDatabasePath)) << tx.status().message();
}

TEST_F(PagerTest, TheJournalIsRemovedOnCloseUnlessAskedToStay) {
    for (bool remove : {true, false}) {
        jet::PagerOptions options;
        options.removeJournalOnClose = remove;
        // The true round runs first and removes its journal, so the false round starts with no
        // journal left on disk.
        auto pager = makePager(options);
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk());
        ASSERT_TRUE(tx->write(0, patternPage(kPageSize, 0, 3)).isOk());
        ASSERT_TRUE(tx->commit().isOk());
        // After a commit the journal file stays on disk for as long as the pager is open.
        EXPECT_TRUE(disk_.contents(kJournalPath).has_value()) << "reused while open";
        ASSERT_TRUE(pager->close().isOk());
        // close deletes the journal only when removeJournalOnClose is set.
        EXPECT_EQ(disk_.contents(kJournalPath).has_value(), !remove);
        // A closed pager refuses begin in both rounds.
        EXPECT_FALSE(pager->begin().isOk()) << "begin after close";
    }
}

TEST_F(PagerTest, TheChangeStampMovesWithEveryCommitAndOnlyThen) {
    auto pager = makePager();
    auto absent = pager->changeStamp();
    ASSERT_TRUE(absent.isOk());
    // The disk has no journal yet, and the stamp is the default ChangeStamp.
    EXPECT_EQ(*absent, jet::ChangeStamp{});

    // Every stamp seen so far, starting with the default one, so each new stamp is checked against
    // all earlier stamps and not just the last.
    std::vector<jet::ChangeStamp> seen{*absent};
    for (int round = 0; round < 3; ++round) {
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk());
        ASSERT_TRUE(
            tx->write(0, patternPage(kPageSize, 0, 10u + static_cast<uint32_t>(round))).isOk());
        ASSERT_TRUE(tx->commit().isOk());
        auto stamp = pager->changeStamp();
        ASSERT_TRUE(stamp.isOk());
        EXPECT_FALSE(stamp->inTransaction);
        // After commit, the transaction's own stamp equals the one the pager now reports.
        EXPECT_EQ(tx->stamp(), *stamp) << "the committing transaction knows the new stamp";
        for (const auto& earlier : seen) EXPECT_NE(*stamp, earlier) << "round " << round;
        seen.push_back(*stamp);
    }
    // Nothing written, nothing changed.
    auto tx = pager->begin();
    ASSERT_TRUE(tx.isOk());
    // A transaction with no writes commits without moving the stamp.
    ASSERT_TRUE(tx->commit().isOk());
    EXPECT_EQ(*pager->changeStamp(), seen.back());
}

// What a writer that failed for good part way through its commit leaves: the
// journal hot and the database written in place, in part or whole.
struct LeftByACrash {
    // Label that SCOPED_TRACE shows for this case.
    const char* name;
    bool whole;  // every page of the change reached the database
};

TEST_F(PagerTest, BeginEndsWhatACrashedWriterLeft) {
    testsupport::TransactionScenario scenario;
    scenario.pageSize = kPageSize;
    // Pages 0 and 3 are rewritten and page 4 is appended, all in generation 6. scenario.after is
    // the file once the whole change is in, and the search below compares each crashed disk
    // against it.
    scenario.writes = {{0, patternPage(kPageSize, 0, 6)}, {3, patternPage(kPageSize, 3, 6)}};
    scenario.appends = {patternPage(kPageSize, 4, 6)};
    scenario.startFrom(original_);
    for (const LeftByACrash c : {LeftByACrash{"part written: rolled back", false},
                                 LeftByACrash{"all written: kept", true}}) {
        SCOPED_TRACE(c.name);
        bool left = false;
        // Make the at-th file operation fail with EIO, for at = 1, 2, … up to 99, until one crash
        // leaves the wanted state. Each attempt starts from a fresh copy of the original.
        for (uint64_t at = 1; at < 100 && !left; ++at) {
            testsupport::CrashFileSystem other;
            other.install(kDatabasePath, original_);
            testsupport::FaultyFileSystem dying(other);
            dying.setPlan(testsupport::FaultPlan::errorAt(at, EIO, true));
            (void)scenario.run(dying);
            auto journal = jet::Journal::openExisting(other, kJournalPath);
            const Bytes database = *other.contents(kDatabasePath);
            // whole means the database already equals the finished change, so every page of it
            // arrived.
            const bool whole = database == scenario.after;
            // Keep only a hot journal beside a database that was changed and whose wholeness
            // matches the case. An untouched database would test nothing.
            if (journal.isOk() && journal->condition() == jet::JournalCondition::Hot &&
                database != original_ && whole == c.whole) {
                // Copy the crashed disk's database and journal into the fixture's disk, which the
                // pager below opens.
                disk_.install(kDatabasePath, database);
                disk_.install(kJournalPath, *other.contents(kJournalPath));
                left = true;
            }
        }
        ASSERT_TRUE(left);
        // Reopen the handle so it sees the installed bytes.
        file_ = std::move(disk_.openFile(kDatabasePath, jet::OpenMode::ReadWrite)).value();

        // The stamp the crashed writer left in the journal, read before begin deals with it.
        auto before = jet::Journal::readStamp(disk_, kJournalPath);
        ASSERT_TRUE(before.isOk());
        auto pager = makePager();
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk()) << tx.status().message();
        // For a partly written change, begin rolls back to the original four pages. For a fully
        // written one, the change is kept and the file has five pages.
        EXPECT_EQ(fileBytes(), c.whole ? scenario.after : original_);
        EXPECT_EQ(tx->pageCount(), c.whole ? 5u : 4u);
        // Caches filled while the crashed transaction ran are out of date.
        EXPECT_NE(tx->stamp(), *before);
        // The stamp begin leaves says no transaction is running.
        EXPECT_FALSE(tx->stamp().inTransaction);
    }
}

// The write lock of other processes: taken around every transaction and the
// close, released on every path, and a busy lock refuses the transaction.
class RecordingLock final : public jet::WriteLock {
  public:
    // The attempt is recorded before deciding, so a refused acquire still appears in events. held
    // counts only acquires that succeed.
    jet::Status acquire() override {
        events.push_back("acquire");
        // begin reports this refusal as Code::Busy.
        if (busy) return jet::Status::busy("cards.mdb: the database is busy");
        ++held;
        return jet::Status::ok();
    }
    // held counts acquires not yet released. The test expects it back at 0 after each transaction
    // and after close.
    void release() override {
        events.push_back("release");
        --held;
    }
    std::vector<std::string> events;
    int held = 0;
    // The test sets this to make the next acquire refuse.
    bool busy = false;
};

TEST_F(PagerTest, TheWriteLockIsHeldForEachTransactionAndABusyOneRefusesIt) {
    RecordingLock lock;
    jet::PagerOptions options;
    options.writeLock = &lock;
    auto pager = makePager(options);
    {
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk());
        // begin takes the lock, so it is held for the whole transaction.
        EXPECT_EQ(lock.held, 1);
        ASSERT_TRUE(tx->write(0, patternPage(kPageSize, 0, 4)).isOk());
        ASSERT_TRUE(tx->commit().isOk());
        // commit gives the lock back.
        EXPECT_EQ(lock.held, 0);
    }
    lock.busy = true;
    auto refused = pager->begin();
    ASSERT_FALSE(refused.isOk());
    // The busy lock makes begin fail with Busy. No release follows, since nothing was held.
    EXPECT_EQ(refused.status().code(), jet::Status::Code::Busy);
    lock.busy = false;
    {
        auto tx = pager->begin();
        ASSERT_TRUE(tx.isOk()) << "a refused begin kept the pager";
        tx->rollback();
    }
    // close also takes the lock, then gives it back.
    ASSERT_TRUE(pager->close().isOk());
    EXPECT_EQ(lock.held, 0);
    // The events are: acquire and release for the committed transaction, a lone acquire for the
    // refused begin, acquire and release for the rolled-back one, then acquire and release for
    // close.
    EXPECT_EQ(lock.events, (std::vector<std::string>{"acquire", "release", "acquire", "acquire",
                                                     "release", "acquire", "release"}));
}

// Threads of one process take turns: a read-modify-write of a counter in
// every transaction loses no increment.
TEST(PagerThreads, WritersOfOneProcessAreSerialised) {
    // An in-memory file system with a one-page database of zeros, shared by every thread through
    // one pager.
    auto fs = jet::makeMemoryFileSystem();
    {
        auto made = fs->createFile(kDatabasePath);
        ASSERT_TRUE(made.isOk());
        // Page 0 holds the counter: page[0] is its low byte and page[1] its high byte.
        ASSERT_TRUE((*made)->writeAt(0, Bytes(kPageSize, 0)).isOk());
    }
    auto file = std::move(fs->openFile(kDatabasePath, jet::OpenMode::ReadWrite)).value();
    auto pager = jet::Pager::create(*fs, *file, kDatabasePath, kPageSize).value();
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // Each round reads the counter, adds one and writes it back inside one transaction. A
        // begin from another thread must wait rather than fail, since any failure is counted, and
        // if two threads read the same value an increment would be lost.
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto tx = pager->begin();
                Bytes page(kPageSize);
                // Results and statuses test false on failure, so either a refused begin or a
                // failed read counts.
                if (!tx || !tx->read(0, page)) {
                    ++failures;
                    continue;
                }
                ++page[0];
                // Carry into page[1] when the low byte wraps from 255 to 0.
                if (page[0] == 0) ++page[1];
                if (!tx->write(0, page) || !tx->commit()) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    Bytes page(kPageSize);
    ASSERT_TRUE(file->readAt(0, page).isOk());
    // 4 threads × 50 rounds = 200. It is read straight from the file, so every commit must have
    // reached it.
    EXPECT_EQ(page[0] + 256 * page[1], kThreads * kRounds);
}

}  // namespace
