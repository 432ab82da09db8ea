// Jet's page locks around our commits: where they sit in the lock file, that
// every page a commit writes is locked while it is written and free once the
// commit is done, and that another program's lock on such a page makes the
// commit wait, then fail busy with nothing written, and go through once the
// lock is gone. The other program is an open of the lock file of its own, so
// its locks and ours conflict as two processes' do.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "jet/file.h"
#include "jet/file_system.h"
#include "jet/journal/pager.h"
#include "jet/sharing/lock_file.h"
#include "jet/sharing/page_locks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixtures.h"

namespace {

using jet::ByteRange;
using jet::Status;
namespace fs = std::filesystem;

// Page n's lock block is the 256 bytes at kDataPageBlocks + 256 * n, one byte per slot;
// kAllPageBlocks spans 0x10000000 bytes, which is 0x100000 blocks, so pages 0 to 0xFFFFF. For
// example, page 0xA6 in slot 1 is the byte 0x20000000 + 0xA600 + 1 = 0x2000A601.
constexpr uint64_t kDataPageBlocks = 0x20000000;
constexpr ByteRange kAllPageBlocks{kDataPageBlocks, 0x10000000};
// How long a commit waits on another program's lock before it fails busy.
constexpr auto kBusyWait = std::chrono::milliseconds(100);

// Reads the whole file so a failed commit can be shown to have left it byte for byte unchanged.
std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RangeCase {
    const char* name;
    std::vector<uint32_t> pages;
    uint32_t slot;
    std::vector<ByteRange> expected;
};

TEST(PageLockRanges, OneRangePerRunOfAdjacentPagesStartingAtTheBlocksFirstSlot) {
    // Each write range starts at byte 1 of the first page's block and is 256 bytes per page of the
    // run plus the slot. For example, pages 5 to 7 in slot 2 give 0x20000501 with length 3 * 256 +
    // 2 = 770, and page 9 alone gives 258. Input is sorted and repeats are dropped, and pages past
    // 0xFFFFF get no range at all.
    const RangeCase cases[] = {
        // The locking paper's example: slot 1 writing page 0xA6.
        {"one page, slot 1", {0xA6}, 1, {{0x2000A601, 257}}},
        {"one page, last slot", {3}, 255, {{0x20000301, 511}}},
        {"runs, unsorted and repeated", {7, 5, 6, 9, 5}, 2, {{0x20000501, 770}, {0x20000901, 258}}},
        {"no pages", {}, 1, {}},
        {"pages no Jet file has", {0xFFFFF, 0x100000, 0xFFFFFFFF}, 1, {{0x2FFFFF01, 257}}},
    };
    for (const RangeCase& c : cases) {
        auto ranges = jet::pageLockRanges(c.pages, c.slot);
        ASSERT_EQ(ranges.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].start, c.expected[i].start) << c.name << ", range " << i;
            EXPECT_EQ(ranges[i].length, c.expected[i].length) << c.name << ", range " << i;
        }
    }
}

// Another program with the database open, as Jet takes its locks.
class OtherProgram {
  public:
    // A separate open of the lock file, so its locks conflict with ours; if the open fails, file_
    // stays null and opened() reports false.
    explicit OtherProgram(const fs::path& lockFile) {
        auto opened = jet::openPosixFile(lockFile.string(), jet::OpenMode::ReadWrite);
        if (opened) file_ = std::move(*opened);
    }

    bool opened() const { return file_ != nullptr; }
    // Jet's reader of a page holds the byte of its slot in the page's block.
    bool readPage(uint32_t page, uint32_t slot) {
        // One shared byte: 0x20000000 + 256 * page + slot.
        return take({kDataPageBlocks + 256ull * page + slot, 1}, jet::LockKind::Shared);
    }
    bool writePage(uint32_t page, uint32_t slot) {
        // Takes exactly the range a commit in that slot would, exclusively; a single page always
        // yields a single range, hence at(0).
        return take(jet::pageLockRanges(std::vector<uint32_t>{page}, slot).at(0),
                    jet::LockKind::Exclusive);
    }
    // Drops every page lock this open holds, whichever page or slot it is on.
    void releaseAll() { file_->unlock(kAllPageBlocks); }

    // Whether a reader of the page in any slot but 1 (ours) would be kept out.
    bool pageLockedByOthers(uint32_t page) {
        // Bytes 2 to 255 of the page's block: every reader slot except 1, and not byte 0.
        return heldByOthers({kDataPageBlocks + 256ull * page + 2, 254});
    }
    bool anyPageLockedByOthers() { return heldByOthers(kAllPageBlocks); }

  private:
    bool take(ByteRange range, jet::LockKind kind) {
        // Counts as taken only when the call succeeds and the lock is granted; a failed call
        // counts as not taken.
        auto taken = file_->tryLock(range, kind);
        return taken && *taken;
    }
    bool heldByOthers(ByteRange range) {
        // A failed query fails the test but still answers false, so callers carry on.
        auto held = file_->lockedByOthers(range);
        EXPECT_TRUE(held) << held.status().message();
        return held && *held;
    }

    std::unique_ptr<jet::File> file_;
};

// Without a disk: the lock file in memory, another program's lock held
// through a second open of it, and a lock call that fails.
TEST(PageLocksInMemory, AHeldPageRefusesBusyAndAFailedLockCallNamesTheLockFile) {
    // The lock file is created through the faulty wrapper, which can fail lock calls, while the
    // other program's open goes straight to the memory file system and is never faulted.
    auto memory = jet::makeMemoryFileSystem();
    testsupport::FaultyFileSystem faulty(*memory);
    auto made = faulty.createFile("/cards/1.ldb");
    ASSERT_TRUE(made) << made.status().message();
    auto other = memory->openFile("/cards/1.ldb", jet::OpenMode::ReadWrite);
    ASSERT_TRUE(other) << other.status().message();
    // Slot 1, a 20 ms wait, and the database's name for the busy message.
    jet::PageLocks locks(**made, "/cards/1.mdb", 1, std::chrono::milliseconds(20));
    // Two runs, 2 to 3 and then 9, so two lock calls are made, and the reader on 9 blocks only the
    // second.
    const std::vector<uint32_t> pages = {2, 3, 9};
    const ByteRange allPages = kAllPageBlocks;
    auto othersSeeLocked = [&] {
        auto held = (*other)->lockedByOthers(allPages);
        return held && *held;
    };

    // A reader of page 9, slot 2, in the other program.
    ASSERT_TRUE(*(*other)->tryLock({kDataPageBlocks + 256 * 9 + 2, 1}, jet::LockKind::Shared));
    // The run 2 to 3 is taken first, then page 9 waits 20 ms and fails; the run already taken must
    // be given back.
    Status refused = locks.lock(pages);
    EXPECT_EQ(refused.code(), Status::Code::Busy);
    EXPECT_EQ(refused.message(),
              "/cards/1.mdb: the database is busy: another program is using page 9 (waited 20 ms)");
    EXPECT_TRUE(locks.held().empty());
    EXPECT_FALSE(othersSeeLocked()) << "the run taken before is let go";
    (*other)->unlock(allPages);

    // The second run's lock call fails: an error naming the lock file, and
    // the first run let go.
    faulty.setPlan(testsupport::FaultPlan::errorAt(2, ENOLCK, false));
    // strerror(ENOLCK) supplies the message's ending, and the file named is the lock file, not the
    // database.
    Status failed = locks.lock(pages);
    EXPECT_EQ(failed.code(), Status::Code::IOError);
    EXPECT_EQ(failed.message(), "/cards/1.ldb: cannot lock: No locks available");
    EXPECT_FALSE(othersSeeLocked());

    faulty.setPlan(testsupport::FaultPlan::none());
    // With no fault planned, both runs are held until unlock() below.
    ASSERT_TRUE(locks.lock(pages));
    EXPECT_TRUE(othersSeeLocked());
    locks.unlock();
    EXPECT_FALSE(othersSeeLocked());
}

// The database file, asking at each page written whether it is locked.
class ProbingFile final : public jet::File {
  public:
    // Forwards every call to the wrapped file and only observes writes.
    ProbingFile(std::unique_ptr<jet::File> file, uint32_t pageSize)
        : file_(std::move(file)), pageSize_(pageSize) {}

    // Left null during SetUp, so nothing is probed until a test sets it.
    OtherProgram* other = nullptr;
    std::vector<uint32_t> written;
    std::vector<uint32_t> unlockedWhileWritten;
    std::set<uint32_t> lockedPagesSeen;

    Status readAt(uint64_t offset, std::span<uint8_t> out) override {
        return file_->readAt(offset, out);
    }
    Status writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        // Page number of the write; a page-sized offset such as 4 * 2048 maps to page 4.
        auto page = static_cast<uint32_t>(offset / pageSize_);
        written.push_back(page);
        if (other) {
            // Asked before the write is forwarded, so a lock taken only after the write would
            // still be caught.
            if (!other->pageLockedByOthers(page)) unlockedWhileWritten.push_back(page);
            // Pages 0 to 15 cover all twelve pages of the file and the appended page 12.
            for (uint32_t probe = 0; probe < 16; ++probe) {
                if (other->pageLockedByOthers(probe)) lockedPagesSeen.insert(probe);
            }
        }
        return file_->writeAt(offset, data);
    }
    Status sync() override { return file_->sync(); }
    jet::Result<uint64_t> size() override { return file_->size(); }
    Status truncate(uint64_t size) override { return file_->truncate(size); }
    const std::string& name() const override { return file_->name(); }

  private:
    std::unique_ptr<jet::File> file_;
    uint32_t pageSize_;
};

constexpr uint32_t kPageSize = 2048;
// The file starts at twelve pages, 0 to 11, so the first page appended is page 12.
constexpr uint32_t kPages = 12;
// What each commit below writes: a run, a lone page, and a page appended.
const std::vector<uint32_t> kWrittenPages = {2, 3, 4, 9};
// Holds only for the first commit on the fresh file; later commits append past it.
constexpr uint32_t kAppendedPage = kPages;

class PageLocksAroundCommit : public testing::Test {
  protected:
    // Each page is filled with its own number, so any page a commit overwrites differs from what
    // was there before.
    void SetUp() override {
        database_ = (scratch_.path() / "1.mdb").string();
        {
            std::ofstream out(database_, std::ios::binary);
            for (uint32_t page = 0; page < kPages; ++page) {
                std::vector<char> bytes(kPageSize, static_cast<char>(page));
                out.write(bytes.data(), kPageSize);
            }
        }
        jet::LockFileOptions options;
        options.busyWait = kBusyWait;
        // The first program to join takes slot 1; OtherProgram's probes skip that slot, so the
        // test relies on it.
        auto joined = jet::LockFile::join(database_, options);
        ASSERT_TRUE(joined && *joined) << joined.status().message();
        lockFile_ = std::move(*joined);
        ASSERT_EQ(lockFile_->slot(), 1u);
        // Opens the same lock file that lockFile_ uses, on a separate handle.
        other_ = std::make_unique<OtherProgram>(lockFile_->path());
        ASSERT_TRUE(other_->opened());

        auto opened = jet::openPosixFile(database_, jet::OpenMode::ReadWrite);
        ASSERT_TRUE(opened) << opened.status().message();
        file_ = std::make_unique<ProbingFile>(std::move(*opened), kPageSize);
        jet::PagerOptions pagerOptions;
        // Makes the pager lock the pages it commits in lockFile_, in our slot.
        pagerOptions.writeLock = lockFile_.get();
        auto pager =
            jet::Pager::create(jet::posixFileSystem(), *file_, database_, kPageSize, pagerOptions);
        ASSERT_TRUE(pager) << pager.status().message();
        pager_ = std::move(*pager);
    }

    Status commitTheWrites() {
        // Writes pages 2, 3, 4 and 9 with 0xA5 and appends one page; JET_TRY returns the first
        // error.
        auto transaction = pager_->begin();
        if (!transaction) return transaction.status();
        std::vector<uint8_t> page(kPageSize, 0xA5);
        for (uint32_t number : kWrittenPages) JET_TRY(transaction->write(number, page));
        JET_TRY(transaction->appendPage(page).status());
        return transaction->commit();
    }

    testsupport::ScratchDir scratch_;
    std::string database_;
    std::unique_ptr<jet::LockFile> lockFile_;
    std::unique_ptr<OtherProgram> other_;
    std::unique_ptr<ProbingFile> file_;
    std::unique_ptr<jet::Pager> pager_;
};

TEST_F(PageLocksAroundCommit, EveryPageIsLockedWhileWrittenAndFreedOnceCommitted) {
    // Probing is on in this test only.
    file_->other = other_.get();
    Status committed = commitTheWrites();
    ASSERT_TRUE(committed) << committed.message();

    std::set<uint32_t> expected(kWrittenPages.begin(), kWrittenPages.end());
    expected.insert(kAppendedPage);
    // Compared as sets, so the order and any repeats of writes do not matter.
    EXPECT_EQ(std::set<uint32_t>(file_->written.begin(), file_->written.end()), expected);
    EXPECT_TRUE(file_->unlockedWhileWritten.empty())
        << "page " << file_->unlockedWhileWritten.front() << " was written unlocked";
    // Pages 0, 1, 5 to 8, 10 and 11 were never locked at any write.
    EXPECT_EQ(file_->lockedPagesSeen, expected) << "exactly the pages written are locked";
    // Once the commit is done, no page lock of ours is left.
    EXPECT_FALSE(other_->anyPageLockedByOthers());
}

struct HolderCase {
    const char* name;
    // Given the number the commit's appended page will have.
    bool (*take)(OtherProgram&, uint32_t appended);
    // Whether this lock must stop the commit.
    bool blocks;
};

TEST_F(PageLocksAroundCommit, AnotherProgramsLockOnAPageWeWriteMakesTheCommitFailBusyUntilFreed) {
    const HolderCase cases[] = {
        {"a reader of a page written", [](OtherProgram& o, uint32_t) { return o.readPage(3, 2); },
         true},
        {"a reader in the last slot", [](OtherProgram& o, uint32_t) { return o.readPage(9, 255); },
         true},
        {"a writer of a page written", [](OtherProgram& o, uint32_t) { return o.writePage(4, 7); },
         true},
        {"a reader of the page appended",
         [](OtherProgram& o, uint32_t appended) { return o.readPage(appended, 2); }, true},
        {"readers of pages not written",
         [](OtherProgram& o, uint32_t) {
             // Pages 0, 5 and 8 are not among those written, so none of these reader locks
             // overlaps the commit's ranges.
             return o.readPage(0, 2) && o.readPage(5, 2) && o.readPage(8, 9);
         },
         false},
    };
    // The cases share one file, and each commit that succeeds appends a page, so the appended
    // page's number grows from case to case: 12, then 13, and so on.
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before = bytesOf(database_);
        // File size over page size is the number the next appended page will get, for example 13
        // pages of 2048 bytes giving page 13.
        ASSERT_TRUE(c.take(*other_, static_cast<uint32_t>(before.size() / kPageSize)));

        Status committed = commitTheWrites();
        if (c.blocks) {
            ASSERT_FALSE(committed);
            EXPECT_EQ(committed.code(), Status::Code::Busy);
            for (const std::string& part : {database_, std::string("the database is busy"),
                                            std::string("the change was not saved")}) {
                EXPECT_NE(committed.message().find(part), std::string::npos) << committed.message();
            }
            // A busy commit must fail before writing any page, not leave part of the change
            // behind.
            EXPECT_EQ(bytesOf(database_), before) << "nothing written";
            // Without this release the retry below would fail busy again.
            other_->releaseAll();
            EXPECT_FALSE(other_->anyPageLockedByOthers()) << "none kept after failing";
            committed = commitTheWrites();
        }
        EXPECT_TRUE(committed) << committed.message();
        // Clears this case's lock, including the non-blocking readers, before the next case takes
        // its own.
        other_->releaseAll();
        EXPECT_FALSE(other_->anyPageLockedByOthers());
    }
}

// The whole way through the engine, in a database file of each version.
class PageLocksInDatabase : public testing::TestWithParam<jet::JetVersion> {};

TEST_P(PageLocksInDatabase, AReaderOfTheRowsPagesHoldsAnInsertOffUntilItLetsGo) {
    testsupport::ScratchDir scratch;
    fs::path database = scratch.path() / "1.mdb";
    // Created fresh for each version, so the first insert starts from an empty table.
    jet::NewTable cards{
        "Cards",
        {{"ID", jet::ColumnType::Long, 0, true}, {"Name", jet::ColumnType::Text, 50}},
        {{"PrimaryKey", {{"ID"}}, true, true}, {"Name", {{"Name"}}, false, true}},
        {}};
    Status created = jet::createDatabase(database.string(), GetParam(), {&cards, 1});
    ASSERT_TRUE(created) << created.message();
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    options.busyWait = kBusyWait;
    auto db = jet::Database::open(database.string(), options);
    ASSERT_TRUE(db) << db.status().message();

    // The pages an insert writes: those the first one changed.
    const uint32_t pageSize = GetParam() == jet::JetVersion::Jet3 ? 2048 : 4096;
    std::vector<uint8_t> before = bytesOf(database);
    auto first = (*db)->insertRow("Cards", {{"Name", std::string("Vorr 1")}});
    ASSERT_TRUE(first) << first.status().message();
    std::vector<uint8_t> after = bytesOf(database);
    // A separate open of the database's lock file, playing Access.
    OtherProgram access(jet::LockFile::pathFor(database.string()));
    ASSERT_TRUE(access.opened());
    // Pages past the old end of the file count as changed too, as the first insert may have
    // appended them.
    for (size_t page = 0; page < after.size() / pageSize; ++page) {
        size_t at = page * pageSize;
        bool added = at >= before.size();
        if (added || !std::equal(after.begin() + long(at), after.begin() + long(at + pageSize),
                                 before.begin() + long(at))) {
            // Slot 2 stands in for another program's reader, just as in the commit tests above.
            ASSERT_TRUE(access.readPage(static_cast<uint32_t>(page), 2));
        }
    }

    // The reader locks on those pages make the insert wait for kBusyWait and then fail.
    auto second = (*db)->insertRow("Cards", {{"Name", std::string("Vorr 2")}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.status().code(), Status::Code::Busy) << second.status().message();
    // The failed insert leaves the file exactly as the first insert left it.
    EXPECT_EQ(bytesOf(database), after);

    access.releaseAll();
    second = (*db)->insertRow("Cards", {{"Name", std::string("Vorr 2")}});
    // With the readers gone, the same insert goes through, and it keeps no lock afterwards.
    EXPECT_TRUE(second) << second.status().message();
    EXPECT_FALSE(access.anyPageLockedByOthers());
}

INSTANTIATE_TEST_SUITE_P(Versions, PageLocksInDatabase,
                         testing::Values(jet::JetVersion::Jet3, jet::JetVersion::Jet4),
                         [](const testing::TestParamInfo<jet::JetVersion>& param) {
                             // Gives the test names a suffix of Jet3 or Jet4.
                             return param.param == jet::JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

}  // namespace
