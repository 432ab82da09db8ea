// A writer killed inside a commit, at each of its calls on the file system:
// the next open reads a committed state whether or not it may write the
// file. One that may write rolls the change back (and says so); one that may
// not reads through the journal and changes nothing. The check then finds
// the file sound, and mdbtools, which knows nothing of our journal, reads
// the rolled-back file as it was.
//
// The read-only case runs through the engine's file-system seam: the tests
// run as root, where a file's mode does not stop a write, so the file system
// given to the reader refuses every open for writing, as a read-only medium
// does.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "jet/check/integrity_check.h"
#include "jet/create/database_creator.h"
#include "jet/journal/journal.h"
#include "jet/journal/journal_overlay_file.h"
#include "jet/journal/journal_whereabouts.h"
#include "jet/journal/pager.h"
#include "jet/sharing/interrupted_change.h"
#include "tests/jet/write_test_support.h"
#include "tests/support/faulty_file_system.h"

namespace {

// Opens for reading only; an open for writing fails as on a read-only medium.
class ReadOnlyFileSystem final : public jet::FileSystem {
  public:
    jet::Result<std::unique_ptr<jet::File>> openFile(const std::string& path,
                                                     jet::OpenMode mode) override {
        if (mode == jet::OpenMode::ReadWrite) return refused(path);
        return jet::posixFileSystem().openFile(path, mode);
    }
    jet::Result<std::unique_ptr<jet::File>> createFile(const std::string& path) override {
        return refused(path);
    }
    jet::Result<bool> fileExists(const std::string& path) override {
        return jet::posixFileSystem().fileExists(path);
    }
    jet::Status removeFile(const std::string& path) override { return refused(path); }
    jet::Status syncFolderOf(const std::string& path) override { return refused(path); }

  private:
    static jet::Status refused(const std::string& path) {
        return jet::Status::ioError(path + ": " + std::strerror(EROFS));
    }
};

struct KillCase {
    const char* fixture;
    const char* table;
    const char* column;
    size_t length;  // of the text inserted
};

class WriterKilledInCommit : public ::testing::TestWithParam<KillCase> {};

TEST_P(WriterKilledInCommit, EveryOpenAfterwardsReadsACommittedState) {
    const auto& param = GetParam();
    testsupport::ScratchDir dir;
    const auto path = dir.copyFixture(param.fixture);
    const std::string journalPath = jet::Journal::pathFor(path.string());
    const auto original = writetest::fileBytes(path);
    const size_t rowsBefore = writetest::readRows(path, param.table).size();
    const auto exportedBefore = writetest::mdbExport(path, param.table);
    testsupport::FaultyFileSystem faulty(jet::posixFileSystem());
    int rolledBack = 0;
    int readAsBefore = 0;
    for (uint64_t at = 1;; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        ASSERT_LT(at, 500u) << "the insert never ran through";
        bool struck = false;
        {
            faulty.setPlan(testsupport::FaultPlan::none());
            auto db = writetest::openWritable(path, &faulty);
            ASSERT_TRUE(db);
            faulty.setPlan(testsupport::FaultPlan::crashAt(at));
            (void)db->insertRow(param.table, {{param.column, std::string(param.length, 'k')}});
            struck = faulty.struck();
        }
        if (!struck) break;
        const auto tornBytes = writetest::fileBytes(path);
        const bool journalLeft = std::filesystem::exists(journalPath);
        const auto journalBytes =
            journalLeft ? writetest::fileBytes(journalPath) : std::vector<uint8_t>{};

        // A reader that cannot write: the committed rows, nothing written.
        ReadOnlyFileSystem readOnly;
        auto file = readOnly.openFile(path.string(), jet::OpenMode::ReadOnly);
        ASSERT_TRUE(file) << file.status().message();
        auto overlay = std::make_unique<jet::JournalOverlayFile>(std::move(*file));
        auto settled = jet::settleInterruptedChange(readOnly, path.string(), nullptr, *overlay);
        ASSERT_TRUE(settled) << settled.status().message();
        {
            auto reader = jet::Database::open(std::move(overlay));
            ASSERT_TRUE(reader) << reader.status().message();
            const size_t rows = writetest::readRows(**reader, param.table).size();
            if (*settled == jet::InterruptedChange::ReadAsBefore) {
                ++readAsBefore;
                EXPECT_EQ(rows, rowsBefore);
            } else {
                EXPECT_TRUE(rows == rowsBefore || rows == rowsBefore + 1) << rows;
            }
        }
        EXPECT_EQ(writetest::fileBytes(path), tornBytes) << "the read-only reader wrote";
        EXPECT_EQ(std::filesystem::exists(journalPath), journalLeft);
        if (journalLeft) {
            EXPECT_EQ(writetest::fileBytes(journalPath), journalBytes);
        }

        // A reader that may write, as the tools open: rolls back and says so.
        {
            auto reader = jet::Database::open(path.string());
            ASSERT_TRUE(reader) << reader.status().message();
            const size_t rows = writetest::readRows(**reader, param.table).size();
            if ((*reader)->recovery() == jet::OpenRecovery::RolledBack) {
                ++rolledBack;
                EXPECT_EQ(rows, rowsBefore);
                EXPECT_EQ(writetest::mdbExport(path, param.table), exportedBefore);
                EXPECT_EQ(*settled, jet::InterruptedChange::ReadAsBefore)
                    << "the read-only reader missed the change to read past";
            } else {
                EXPECT_TRUE(rows == rowsBefore || rows == rowsBefore + 1) << rows;
            }
        }
        jet::InterruptedChange checked = jet::InterruptedChange::RolledBack;
        auto report = jet::checkDatabaseFile(path.string(), {}, &checked);
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_TRUE(report->isSound()) << report->faults().front().text;
        EXPECT_EQ(checked, jet::InterruptedChange::None) << "the open left the change in place";

        if (writetest::fileBytes(path) != original) {
            EXPECT_EQ(writetest::readRows(path, param.table).size(), rowsBefore + 1);
            std::filesystem::copy_file(testsupport::fixturePath(param.fixture), path,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
        std::filesystem::remove(journalPath);
    }
    EXPECT_GT(rolledBack, 0) << "no kill left a change to roll back";
    EXPECT_EQ(readAsBefore, rolledBack);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, WriterKilledInCommit,
                         ::testing::Values(KillCase{"indexTestV1997.mdb", "Table1", "data", 40},
                                           KillCase{"test2V2000.mdb", "MSP_PROJECTS",
                                                    "PROJ_PROP_AUTHOR", 300}),
                         [](const auto& param) {
                             std::string name = param.param.fixture;
                             return name.substr(0, name.find('.'));
                         });

// After a writer stopped halfway through a change, the user puts another
// file under its name: yesterday's copy, or a new database. The journal is
// not that file's: no open applies or removes it, every open reads the file
// as it stands, and a change is refused with a message naming both files.
TEST(ForeignJournal, NoOpenAppliesAJournalToAnotherCopyOfItsFile) {
    testsupport::ScratchDir dir;
    const auto path = dir.copyFixture("indexTestV1997.mdb");
    const std::string journalPath = jet::Journal::pathFor(path.string());
    const auto yesterday = writetest::fileBytes(path);
    const size_t rowsYesterday = writetest::readRows(path, "Table1").size();
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->insertRow("Table1", {{"data", std::string("today")}}));
    }
    std::vector<uint8_t> hotJournal;
    testsupport::FaultyFileSystem faulty(jet::posixFileSystem());
    for (uint64_t at = 1; hotJournal.empty(); ++at) {
        ASSERT_LT(at, 500u) << "no kill left a hot journal";
        faulty.setPlan(testsupport::FaultPlan::none());
        auto db = writetest::openWritable(path, &faulty);
        ASSERT_TRUE(db);
        faulty.setPlan(testsupport::FaultPlan::crashAt(at));
        (void)db->insertRow("Table1", {{"data", std::string("stopped")}});
        ASSERT_TRUE(faulty.struck()) << "the change ran through, no kill left a hot journal";
        auto journal = jet::Journal::openForReading(jet::posixFileSystem(), journalPath);
        if (journal && journal->condition() == jet::JournalCondition::Hot) {
            hotJournal = writetest::fileBytes(journalPath);
        }
    }

    struct Replacement {
        const char* name;
        std::function<void()> put;
        size_t rows;
    };
    const jet::NewTable table{"Table1", {{"data", jet::ColumnType::Text, 50}}, {}, {}};
    const Replacement replacements[] = {
        {"yesterday's copy restored",
         [&] {
             std::ofstream out(path, std::ios::binary | std::ios::trunc);
             out.write(reinterpret_cast<const char*>(yesterday.data()),
                       static_cast<std::streamsize>(yesterday.size()));
         },
         rowsYesterday},
        // Refused while the journal is there; made while it was away (by an
        // earlier build, say), the next open still tells.
        {"a new database made under the name",
         [&] {
             std::filesystem::remove(path);
             jet::Status refused =
                 jet::createDatabase(path.string(), jet::JetVersion::Jet3, {&table, 1});
             ASSERT_FALSE(refused);
             EXPECT_NE(refused.message().find(path.string() + ": " + journalPath),
                       std::string::npos)
                 << refused.message();
             EXPECT_FALSE(std::filesystem::exists(path));
             std::filesystem::rename(journalPath, journalPath + ".away");
             ASSERT_TRUE(jet::createDatabase(path.string(), jet::JetVersion::Jet3, {&table, 1}));
             std::filesystem::rename(journalPath + ".away", journalPath);
         },
         0},
    };
    for (const auto& replacement : replacements) {
        SCOPED_TRACE(replacement.name);
        replacement.put();
        const auto fileBefore = writetest::fileBytes(path);

        ReadOnlyFileSystem readOnly;
        auto file = readOnly.openFile(path.string(), jet::OpenMode::ReadOnly);
        ASSERT_TRUE(file);
        jet::JournalOverlayFile overlay(std::move(*file));
        auto settled = jet::settleInterruptedChange(readOnly, path.string(), nullptr, overlay);
        ASSERT_TRUE(settled) << settled.status().message();
        EXPECT_EQ(*settled, jet::InterruptedChange::ForeignJournal);
        EXPECT_FALSE(overlay.readingAsBefore());

        for (jet::OpenMode mode : {jet::OpenMode::ReadOnly, jet::OpenMode::ReadWrite}) {
            jet::DatabaseOptions options;
            options.mode = mode;
            auto db = jet::Database::open(path.string(), options);
            ASSERT_TRUE(db) << db.status().message();
            EXPECT_EQ((*db)->recovery(), jet::OpenRecovery::ForeignJournal);
            EXPECT_EQ(writetest::readRows(**db, "Table1").size(), replacement.rows);
            if (mode == jet::OpenMode::ReadWrite) {
                auto refused = (*db)->insertRow("Table1", {{"data", std::string("x")}});
                ASSERT_FALSE(refused);
                const std::string& message = refused.status().message();
                EXPECT_NE(message.find(path.string() + ":"), std::string::npos) << message;
                EXPECT_NE(message.find(journalPath + ","), std::string::npos) << message;
                EXPECT_NE(message.find("move"), std::string::npos) << message;
            }
        }
        jet::InterruptedChange checked = jet::InterruptedChange::None;
        auto report = jet::checkDatabaseFile(path.string(), {}, &checked);
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_TRUE(report->isSound());
        EXPECT_EQ(checked, jet::InterruptedChange::ForeignJournal);

        EXPECT_EQ(writetest::fileBytes(path), fileBefore);
        EXPECT_EQ(writetest::fileBytes(journalPath), hotJournal);
    }
    // Moved away, as the message says, the journal stops nothing.
    std::filesystem::rename(journalPath, journalPath + ".old");
    auto db = writetest::openWritable(path);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->insertRow("Table1", {{"data", std::string("after")}}));
}

// One file, two names in two folders (a hard link): each name has its own
// journal, and the file's tag leads every open to the one its writer used.
// A commit through one name is seen by a reader through the other; a writer
// stopped in its commit through one name leaves a change that a reader
// already open through the other rolls back at its next look, and that a
// new open through the other reads past (read-only) or rolls back.
TEST(InterruptedChangeThroughAnotherName, TheFilesTagLeadsToTheWritersJournal) {
    testsupport::ScratchDir dir;
    const auto writerPath = dir.copyFixture("indexTestV1997.mdb");
    std::filesystem::create_directory(dir.path() / "elsewhere");
    const auto readerPath = dir.path() / "elsewhere" / "linked.mdb";
    std::filesystem::create_hard_link(writerPath, readerPath);
    const std::string writersJournal = jet::Journal::pathFor(writerPath.string());
    ASSERT_NE(jet::Journal::pathFor(readerPath.string()), writersJournal);
    const auto writeRows = [&](jet::Database& db, const char* text) {
        return db.insertRow("Table1", {{"data", std::string(text)}});
    };

    auto reader = jet::Database::open(readerPath.string());
    ASSERT_TRUE(reader) << reader.status().message();
    size_t rowsBefore = writetest::readRows(**reader, "Table1").size();
    {
        auto writer = writetest::openWritable(writerPath);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writeRows(*writer, "committed"));
        {
            auto file = jet::openPosixFile(readerPath.string(), jet::OpenMode::ReadOnly);
            ASSERT_TRUE(file);
            if (!(*file)->readTag(jet::kWriterTag)) {
                GTEST_SKIP() << "the file system keeps no extended attributes";
            }
        }
        ASSERT_TRUE(writeRows(*writer, "committed again"));
        EXPECT_EQ(writetest::readRows(**reader, "Table1").size(), rowsBefore + 2);
    }
    rowsBefore += 2;
    const size_t rowsExported = rowsBefore;
    const auto exportedBefore = writetest::mdbExport(readerPath, "Table1");

    testsupport::FaultyFileSystem faulty(jet::posixFileSystem());
    bool readerLookedPast = false;
    bool newOpensLookedPast = false;
    for (uint64_t at = 1; !readerLookedPast || !newOpensLookedPast; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        ASSERT_LT(at, 500u) << "too few kills left a hot journal";
        faulty.setPlan(testsupport::FaultPlan::none());
        {
            auto db = writetest::openWritable(writerPath, &faulty);
            ASSERT_TRUE(db);
            faulty.setPlan(testsupport::FaultPlan::crashAt(at));
            (void)writeRows(*db, "stopped");
            ASSERT_TRUE(faulty.struck()) << "the change ran through";
        }
        auto journal = jet::Journal::openForReading(jet::posixFileSystem(), writersJournal);
        bool rollsBack = journal && journal->condition() == jet::JournalCondition::Hot;
        if (rollsBack) {
            auto file = jet::openPosixFile(writerPath.string(), jet::OpenMode::ReadOnly);
            ASSERT_TRUE(file);
            auto originals = journal->originals(**file);
            ASSERT_TRUE(originals) << originals.status().message();
            rollsBack = !originals->newStateWhole;
        }
        if (!rollsBack) {
            ASSERT_TRUE(jet::recoverIfNeeded(jet::posixFileSystem(), writerPath.string()));
            const size_t rows = writetest::readRows(writerPath, "Table1").size();
            if (rows != rowsBefore) {
                ASSERT_EQ(rows, rowsBefore + 1);
                rowsBefore = rows;
            }
            continue;
        }
        if (!readerLookedPast) {
            // The reader open since before the kill: rolled back at its next look.
            EXPECT_EQ(writetest::readRows(**reader, "Table1").size(), rowsBefore);
            readerLookedPast = true;
        } else {
            const auto torn = writetest::fileBytes(readerPath);
            ReadOnlyFileSystem readOnly;
            auto file = readOnly.openFile(readerPath.string(), jet::OpenMode::ReadOnly);
            ASSERT_TRUE(file);
            auto overlay = std::make_unique<jet::JournalOverlayFile>(std::move(*file));
            auto settled =
                jet::settleInterruptedChange(readOnly, readerPath.string(), nullptr, *overlay);
            ASSERT_TRUE(settled) << settled.status().message();
            EXPECT_EQ(*settled, jet::InterruptedChange::ReadAsBefore);
            auto past = jet::Database::open(std::move(overlay));
            ASSERT_TRUE(past) << past.status().message();
            EXPECT_EQ(writetest::readRows(**past, "Table1").size(), rowsBefore);
            EXPECT_EQ(writetest::fileBytes(readerPath), torn) << "the read-only reader wrote";

            jet::DatabaseOptions options;
            options.mode = jet::OpenMode::ReadWrite;
            auto writable = jet::Database::open(readerPath.string(), options);
            ASSERT_TRUE(writable) << writable.status().message();
            EXPECT_EQ((*writable)->recovery(), jet::OpenRecovery::RolledBack);
            EXPECT_EQ(writetest::readRows(**writable, "Table1").size(), rowsBefore);
            newOpensLookedPast = true;
        }
        // Left as a rollback through its own name leaves it.
        journal = jet::Journal::openForReading(jet::posixFileSystem(), writersJournal);
        ASSERT_TRUE(journal) << journal.status().message();
        EXPECT_EQ(journal->condition(), jet::JournalCondition::Idle);
    }
    reader->reset();
    jet::InterruptedChange checked = jet::InterruptedChange::RolledBack;
    auto report = jet::checkDatabaseFile(readerPath.string(), {}, &checked);
    ASSERT_TRUE(report) << report.status().message();
    EXPECT_TRUE(report->isSound()) << report->faults().front().text;
    EXPECT_EQ(checked, jet::InterruptedChange::None);
    EXPECT_EQ(writetest::mdbExport(readerPath, "Table1").size(),
              exportedBefore.size() + (rowsBefore - rowsExported));
}

// A writer that stopped while appending a page can leave the file a partial
// page longer than a whole number of pages. The rollback cuts it off, so
// every open that may write comes through with the file as it was.
TEST(InterruptedAppend, APartialLastPageIsCutOffByTheRollback) {
    testsupport::ScratchDir dir;
    const auto path = dir.copyFixture("indexTestV1997.mdb");
    const auto original = writetest::fileBytes(path);
    const uint32_t pageSize = 2048;
    const std::string journalPath = jet::Journal::pathFor(path.string());
    std::vector<uint8_t> hotJournal;
    testsupport::FaultyFileSystem faulty(jet::posixFileSystem());
    for (uint64_t at = 1; hotJournal.empty(); ++at) {
        ASSERT_LT(at, 100u) << "no kill left a hot journal";
        ASSERT_TRUE(jet::recoverIfNeeded(jet::posixFileSystem(), path.string()));
        faulty.setPlan(testsupport::FaultPlan::crashAt(at));
        {
            auto file = faulty.openFile(path.string(), jet::OpenMode::ReadWrite);
            if (!file) continue;
            auto pager = jet::Pager::create(faulty, **file, path.string(), pageSize);
            ASSERT_TRUE(pager);
            auto tx = (*pager)->begin();
            if (!tx) continue;
            std::vector<uint8_t> page(original.begin() + pageSize, original.begin() + 2 * pageSize);
            page[100] ^= 1;
            ASSERT_TRUE(tx->write(1, page));
            ASSERT_TRUE(tx->appendPage(std::vector<uint8_t>(pageSize, 0x5A)));
            (void)tx->commit();
        }
        ASSERT_TRUE(faulty.struck()) << "the change ran through, no kill left a hot journal";
        auto journal = jet::Journal::openForReading(jet::posixFileSystem(), journalPath);
        if (journal && journal->condition() == jet::JournalCondition::Hot) {
            hotJournal = writetest::fileBytes(journalPath);
        }
    }
    auto torn = writetest::fileBytes(path);
    torn.resize(original.size() + pageSize / 2, 0x5A);

    const std::pair<const char*, jet::FileSystem*> opens[] = {
        {"on the disk", nullptr}, {"through a file system given", &jet::posixFileSystem()}};
    for (const auto& [name, fs] : opens) {
        SCOPED_TRACE(name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(torn.data()),
                      static_cast<std::streamsize>(torn.size()));
            std::ofstream journal(journalPath, std::ios::binary | std::ios::trunc);
            journal.write(reinterpret_cast<const char*>(hotJournal.data()),
                          static_cast<std::streamsize>(hotJournal.size()));
        }
        jet::DatabaseOptions options;
        options.mode = jet::OpenMode::ReadWrite;
        options.fileSystem = fs;
        auto db = jet::Database::open(path.string(), options);
        ASSERT_TRUE(db) << db.status().message();
        EXPECT_EQ((*db)->recovery(), jet::OpenRecovery::RolledBack);
        EXPECT_EQ(writetest::fileBytes(path), original);
    }
}

// An idle journal stays beside a file while any of our programs has it open,
// even one moved away meanwhile: a new file may be made under the name.
TEST(ForeignJournal, AnIdleJournalDoesNotStopANewFile) {
    testsupport::ScratchDir dir;
    const auto path = dir.path() / "cards.mdb";
    auto idle =
        jet::Journal::openForWriting(jet::posixFileSystem(), jet::Journal::pathFor(path.string()));
    ASSERT_TRUE(idle);
    ASSERT_EQ(idle->condition(), jet::JournalCondition::Idle);
    const jet::NewTable table{"Cards", {{"Name", jet::ColumnType::Text, 50}}, {}, {}};
    jet::Status created = jet::createDatabase(path.string(), jet::JetVersion::Jet4, {&table, 1});
    ASSERT_TRUE(created) << created.message();
    EXPECT_TRUE(writetest::readRows(path, "Cards").empty());
}

}  // namespace
