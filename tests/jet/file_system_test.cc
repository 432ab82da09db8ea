// File systems by path: the POSIX one and the memory one behave alike where
// the journal relies on it, and the test file systems model crashes and
// faults the way the journal tests assume.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "jet/file_system.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One body for both: the POSIX file system in a scratch folder, the memory
// one under a made-up folder.
class FileSystemTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            fs_ = &jet::posixFileSystem();
            folder_ = scratch_.path().string();
        } else {
            memory_ = jet::makeMemoryFileSystem();
            fs_ = memory_.get();
            folder_ = "/memory";
        }
    }
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name; }

    testsupport::ScratchDir scratch_;
    std::unique_ptr<jet::FileSystem> memory_;
    jet::FileSystem* fs_ = nullptr;
    std::string folder_;
};

INSTANTIATE_TEST_SUITE_P(PosixAndMemory, FileSystemTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Posix" : "Memory"; });

TEST_P(FileSystemTest, CreationIsExclusiveAndMissingFilesAreNotFoundByName) {
    const std::string path = pathOf("a.mdb-journal");
    EXPECT_FALSE(*fs_->fileExists(path));
    auto missing = fs_->openFile(path, jet::OpenMode::ReadWrite);
    ASSERT_FALSE(missing.isOk());
    EXPECT_EQ(missing.status().code(), jet::Status::Code::NotFound);
    EXPECT_TRUE(missing.status().message().starts_with(path)) << missing.status().message();

    ASSERT_TRUE(fs_->createFile(path).isOk());
    EXPECT_TRUE(*fs_->fileExists(path));
    auto again = fs_->createFile(path);
    ASSERT_FALSE(again.isOk());
    EXPECT_TRUE(again.status().message().starts_with(path)) << again.status().message();
    EXPECT_TRUE(fs_->syncFolderOf(path).isOk());

    EXPECT_TRUE(fs_->removeFile(path).isOk());
    EXPECT_FALSE(*fs_->fileExists(path));
    EXPECT_EQ(fs_->removeFile(path).code(), jet::Status::Code::NotFound);
}

TEST_P(FileSystemTest, FilesGrowShrinkAndOutliveTheirName) {
    const std::string path = pathOf("b.mdb");
    auto made = fs_->createFile(path);
    ASSERT_TRUE(made.isOk()) << made.status().message();
    jet::File& file = **made;
    ASSERT_TRUE(file.writeAt(4, Bytes{1, 2, 3}).isOk());
    EXPECT_EQ(*file.size(), 7u);
    Bytes read(7);
    ASSERT_TRUE(file.readAt(0, read).isOk());
    EXPECT_EQ(read, (Bytes{0, 0, 0, 0, 1, 2, 3}));
    EXPECT_FALSE(file.readAt(5, read).isOk()) << "a read past the end";
    ASSERT_TRUE(file.truncate(5).isOk());
    ASSERT_TRUE(file.sync().isOk());
    EXPECT_EQ(*file.size(), 5u);

    auto reader = fs_->openFile(path, jet::OpenMode::ReadOnly);
    ASSERT_TRUE(reader.isOk());
    EXPECT_FALSE((*reader)->writeAt(0, Bytes{9}).isOk()) << "a write through a read-only file";

    ASSERT_TRUE(fs_->removeFile(path).isOk());
    ASSERT_TRUE(file.writeAt(0, Bytes{8}).isOk());
    Bytes first(1);
    ASSERT_TRUE((*reader)->readAt(0, first).isOk());
    EXPECT_EQ(first[0], 8) << "open files share the unnamed file";
}

// A gathered write lands as its pieces written one after another would,
// past the most pieces one system call takes and with empty pieces among
// them; a read-only file refuses it.
TEST_P(FileSystemTest, GatheredWritesLandAsTheirPiecesInTurn) {
    const std::string path = pathOf("c.mdb");
    auto made = fs_->createFile(path);
    ASSERT_TRUE(made.isOk()) << made.status().message();
    jet::File& file = **made;
    std::vector<Bytes> pieces;
    Bytes expected(3, 0);
    for (size_t i = 0; i < 2500; ++i) {
        pieces.push_back(Bytes(i % 7, static_cast<uint8_t>(i)));
        expected.insert(expected.end(), pieces.back().begin(), pieces.back().end());
    }
    const std::vector<std::span<const uint8_t>> views(pieces.begin(), pieces.end());
    ASSERT_TRUE(file.writeGatheredAt(3, views).isOk());
    ASSERT_TRUE(file.writeGatheredAt(0, {}).isOk()) << "nothing to write";
    Bytes read(expected.size());
    ASSERT_EQ(*file.size(), expected.size());
    ASSERT_TRUE(file.readAt(0, read).isOk());
    EXPECT_EQ(read, expected);

    auto reader = fs_->openFile(path, jet::OpenMode::ReadOnly);
    ASSERT_TRUE(reader.isOk());
    const auto refused = (*reader)->writeGatheredAt(0, views);
    ASSERT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.message().starts_with(path)) << refused.message();
}

// Two opens of one file lock against each other as two programs do, and an
// open never against itself: the memory file system holds a range for a test
// "in another process" just as the disk does.
TEST_P(FileSystemTest, LocksOfTwoOpensConflictAsBetweenProgramsAndGoWithTheOpen) {
    using jet::LockKind;
    const std::string path = pathOf("c.ldb");
    auto made = fs_->createFile(path);
    ASSERT_TRUE(made.isOk()) << made.status().message();
    jet::File& ours = **made;
    auto opened = fs_->openFile(path, jet::OpenMode::ReadWrite);
    ASSERT_TRUE(opened.isOk()) << opened.status().message();
    std::unique_ptr<jet::File> theirs = std::move(*opened);
    auto taken = [](jet::File& file, jet::ByteRange range, LockKind kind) {
        auto result = file.tryLock(range, kind);
        EXPECT_TRUE(result.isOk()) << result.status().message();
        return result.isOk() && *result;
    };
    auto held = [](jet::File& file, jet::ByteRange range) {
        auto result = file.lockedByOthers(range);
        EXPECT_TRUE(result.isOk()) << result.status().message();
        return result.isOk() && *result;
    };
    // Far beyond the end, where the lock file's bytes lie.
    constexpr uint64_t kBase = 0x100000000;

    ASSERT_TRUE(taken(ours, {kBase, 10}, LockKind::Exclusive));
    EXPECT_TRUE(taken(ours, {kBase + 2, 1}, LockKind::Exclusive)) << "our own never conflict";
    EXPECT_FALSE(held(ours, {kBase, 10}));
    EXPECT_TRUE(held(*theirs, {kBase + 9, 5}));
    EXPECT_FALSE(taken(*theirs, {kBase + 9, 1}, LockKind::Shared));
    EXPECT_TRUE(taken(*theirs, {kBase + 10, 1}, LockKind::Exclusive)) << "the byte after";

    // Made shared, the range lets other readers in, not writers.
    ASSERT_TRUE(taken(ours, {kBase, 10}, LockKind::Shared));
    EXPECT_TRUE(taken(*theirs, {kBase + 4, 1}, LockKind::Shared));
    EXPECT_FALSE(taken(*theirs, {kBase + 5, 1}, LockKind::Exclusive));
    theirs->unlock({kBase, 20});

    // Freeing the middle keeps both ends.
    ours.unlock({kBase + 3, 4});
    EXPECT_TRUE(taken(*theirs, {kBase + 3, 4}, LockKind::Exclusive));
    EXPECT_FALSE(taken(*theirs, {kBase + 2, 1}, LockKind::Exclusive));
    EXPECT_FALSE(taken(*theirs, {kBase + 7, 1}, LockKind::Exclusive));

    // Closing an open frees its locks.
    theirs.reset();
    EXPECT_TRUE(taken(ours, {kBase, 10}, LockKind::Exclusive));

    // A write lock needs an open for writing; the refusal names the file.
    auto reader = fs_->openFile(path, jet::OpenMode::ReadOnly);
    ASSERT_TRUE(reader.isOk());
    auto refused = (*reader)->tryLock({kBase + 20, 1}, LockKind::Exclusive);
    ASSERT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.status().message().starts_with(path + ": cannot lock"))
        << refused.status().message();
}

// A new database is made through the file system given, and a read-only
// open given one reads through it too. On the disk the file gets what the
// user's umask leaves of 0666, as any new file does.
TEST_P(FileSystemTest, ADatabaseIsMadeAndReadThroughTheFileSystemGiven) {
    jet::NewTable cards{"Cards", {{"ID", jet::ColumnType::Long, 0, true}}, {}, {{int32_t{7}}}};
    const std::string path = pathOf("cards.mdb");
    const mode_t before = ::umask(027);
    jet::Status made = jet::createDatabase(*fs_, path, jet::JetVersion::Jet4, {&cards, 1});
    ::umask(before);
    ASSERT_TRUE(made) << made.message();
    if (GetParam()) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
    jet::Status again = jet::createDatabase(*fs_, path, jet::JetVersion::Jet4, {&cards, 1});
    EXPECT_EQ(again.code(), jet::Status::Code::InvalidArgument) << again.message();

    jet::DatabaseOptions options;
    options.fileSystem = fs_;
    auto db = jet::Database::open(path, options);
    ASSERT_TRUE(db) << db.status().message();
    auto cursor = (*db)->openTable("Cards");
    ASSERT_TRUE(cursor) << cursor.status().message();
    auto id = (*cursor)->value("ID");
    ASSERT_TRUE(id) << id.status().message();
    EXPECT_EQ(std::get<int32_t>(*id), 7);
}

TEST(CrashFileSystem, SyncedDataAndEntriesSurviveEveryCrash) {
    for (uint64_t seed = 0; seed < 64; ++seed) {
        testsupport::CrashFileSystem disk;
        disk.install("/d/old", Bytes(1024, 1));
        auto made = disk.createFile("/d/new");
        ASSERT_TRUE(made.isOk());
        ASSERT_TRUE((*made)->writeAt(0, Bytes(1000, 2)).isOk());
        ASSERT_TRUE((*made)->sync().isOk());
        ASSERT_TRUE(disk.syncFolderOf("/d/new").isOk());
        ASSERT_TRUE((*made)->truncate(10).isOk());  // not synced
        disk.crash(seed);
        auto bytes = disk.contents("/d/new");
        ASSERT_TRUE(bytes.has_value()) << seed;
        EXPECT_TRUE(*bytes == Bytes(1000, 2) || *bytes == Bytes(10, 2)) << seed;
        EXPECT_EQ(disk.contents("/d/old"), Bytes(1024, 1));
        EXPECT_FALSE((*made)->size().isOk()) << "a file from before the crash";
    }
}

// Over many seeds an unsynced write is seen kept, dropped and torn, always
// in whole sectors; an unsynced new name is seen kept and lost.
TEST(CrashFileSystem, UnsyncedChangesAreKeptDroppedOrTornInWholeSectors) {
    std::set<std::string> outcomes;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        testsupport::CrashFileSystem disk;
        disk.install("/d/db", Bytes(2048, 0));
        {
            auto file = disk.openFile("/d/db", jet::OpenMode::ReadWrite);
            ASSERT_TRUE((*file)->writeAt(0, Bytes(2048, 7)).isOk());
            auto made = disk.createFile("/d/journal");
            ASSERT_TRUE((*made)->sync().isOk());
        }
        disk.crash(seed);
        Bytes bytes = *disk.contents("/d/db");
        ASSERT_EQ(bytes.size(), 2048u);
        std::string sectors;
        for (size_t s = 0; s < 4; ++s) {
            Bytes sector(bytes.begin() + static_cast<ptrdiff_t>(s * 512),
                         bytes.begin() + static_cast<ptrdiff_t>(s * 512 + 512));
            ASSERT_TRUE(sector == Bytes(512, 0) || sector == Bytes(512, 7)) << "seed " << seed;
            sectors += sector[0] == 7 ? 'N' : 'O';
        }
        outcomes.insert(sectors == "NNNN" ? "kept" : sectors == "OOOO" ? "dropped" : "torn");
        outcomes.insert(disk.contents("/d/journal") ? "name kept" : "name lost");
    }
    EXPECT_EQ(outcomes,
              (std::set<std::string>{"kept", "dropped", "torn", "name kept", "name lost"}));
}

TEST(FaultyFileSystem, FailsTheChosenCallOnceOrFromThenOn) {
    for (bool persistent : {false, true}) {
        testsupport::CrashFileSystem disk;
        disk.install("/d/db", Bytes(1024, 0));
        testsupport::FaultyFileSystem faulty(disk);
        faulty.setPlan(testsupport::FaultPlan::errorAt(3, ENOSPC, persistent));
        auto file = faulty.openFile("/d/db", jet::OpenMode::ReadWrite);  // call 1
        ASSERT_TRUE(file.isOk());
        EXPECT_TRUE((*file)->sync().isOk());                       // call 2
        jet::Status failed = (*file)->writeAt(0, Bytes(1024, 5));  // call 3
        EXPECT_EQ(failed.code(), jet::Status::Code::IOError);
        EXPECT_TRUE(failed.message().starts_with("/d/db")) << failed.message();
        EXPECT_NE(failed.message().find(std::strerror(ENOSPC)), std::string::npos);
        // A full disk took the first sectors.
        EXPECT_EQ((*disk.contents("/d/db"))[0], 5);
        EXPECT_EQ((*disk.contents("/d/db"))[1023], 0);
        EXPECT_EQ((*file)->size().isOk(), !persistent);  // call 4
        EXPECT_TRUE(faulty.struck());
        EXPECT_EQ(faulty.calls(), 4u);
    }
}

TEST(FaultyFileSystem, ACrashDoesTheWriteButNeitherTheSyncNorAnythingAfter) {
    testsupport::CrashFileSystem disk;
    disk.install("/d/db", Bytes(512, 0));
    testsupport::FaultyFileSystem faulty(disk);
    faulty.setPlan(testsupport::FaultPlan::crashAt(2));
    auto file = faulty.openFile("/d/db", jet::OpenMode::ReadWrite);
    ASSERT_TRUE(file.isOk());
    EXPECT_FALSE((*file)->writeAt(0, Bytes(512, 3)).isOk());
    EXPECT_EQ((*disk.contents("/d/db"))[0], 3) << "the write at the crash happened";
    EXPECT_FALSE((*file)->sync().isOk());
    EXPECT_FALSE(faulty.fileExists("/d/db").isOk());
    // Nothing was synced: some seed loses the write.
    bool lost = false;
    for (uint64_t seed = 0; seed < 16 && !lost; ++seed) {
        testsupport::CrashFileSystem again;
        again.install("/d/db", Bytes(512, 0));
        testsupport::FaultyFileSystem dying(again);
        dying.setPlan(testsupport::FaultPlan::crashAt(2));
        auto f = dying.openFile("/d/db", jet::OpenMode::ReadWrite);
        (void)(*f)->writeAt(0, Bytes(512, 3));
        (void)(*f)->sync();
        again.crash(seed);
        lost = (*again.contents("/d/db"))[0] == 0;
    }
    EXPECT_TRUE(lost);
}

}  // namespace
