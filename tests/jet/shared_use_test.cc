// Several processes sharing one database file: the lock file beside it, the
// write lock with its bounded wait, and every process seeing the others'
// changes at its next read. Processes are forked; each child does its part
// through the public engine and reports by exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/database.h"
#include "jet/journal/journal.h"
#include "jet/journal/journal_format.h"
#include "jet/pages/format.h"
#include "jet/sharing/change_watch.h"
#include "jet/sharing/lock_file.h"
#include "tests/support/fixtures.h"

namespace {

using jet::JetVersion;
using jet::Status;
namespace fs = std::filesystem;

constexpr int kRowsPerWriter = 30;

std::string nameOf(int writer, int seq) {
    return "w" + std::to_string(writer) + "-" + std::to_string(seq);
}

// Long enough to need long-value pages: a torn row shows as a wrong text.
std::string notesOf(int writer, int seq) {
    std::string notes;
    while (notes.size() < 3000) notes += nameOf(writer, seq) + ";";
    return notes;
}

jet::ColumnValues rowOf(int writer, int seq) {
    return {{"Writer", int32_t(writer)},
            {"Seq", int32_t(seq)},
            {"Name", nameOf(writer, seq)},
            {"Notes", notesOf(writer, seq)}};
}

std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

jet::DatabaseOptions writable(std::chrono::milliseconds busyWait = std::chrono::seconds(20)) {
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    options.busyWait = busyWait;
    return options;
}

// Runs `body` in a child process; its result becomes the exit status.
template <typename Body>
pid_t forkRunning(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) _exit(body() ? 0 : 1);  // _exit: no atexit handlers twice
    return pid;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;

    bool open() {
        int ends[2];
        if (::pipe(ends) != 0) return false;
        readEnd = ends[0];
        writeEnd = ends[1];
        return true;
    }
    void closeWriteEnd() {
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }
    ~Pipe() {
        closeWriteEnd();
        if (readEnd >= 0) ::close(readEnd);
    }
};

// Another user's transaction: a child process holding the database's write
// lock until finish(), or until the test leaves early.
class WriteLockInChild {
  public:
    // True once the child holds the lock.
    bool start(const std::string& database) {
        if (!toChild_.open() || !fromChild_.open()) return false;
        pid_ = forkRunning([&] {
            toChild_.closeWriteEnd();
            auto other = jet::LockFile::join(database);
            if (!other || !*other || !(*other)->acquire()) return false;
            char ready = 'r';
            if (::write(fromChild_.writeEnd, &ready, 1) != 1) return false;
            char done;  // the parent's end closing
            return ::read(toChild_.readEnd, &done, 1) == 0;
        });
        char ready;
        return pid_ > 0 && ::read(fromChild_.readEnd, &ready, 1) == 1;
    }
    // Lets the child go; its exit status.
    int finish() {
        toChild_.closeWriteEnd();
        int status = pid_ > 0 ? exitStatusOf(pid_) : -1;
        pid_ = -1;
        return status;
    }
    ~WriteLockInChild() { finish(); }

  private:
    Pipe toChild_;
    Pipe fromChild_;
    pid_t pid_ = -1;
};

struct ReadRow {
    int writer = 0;
    int seq = 0;
    std::string name;
    std::string notes;
};

// Every row of Cards as `db` reads it now; a failed read becomes the status.
jet::Result<std::vector<ReadRow>> readCards(jet::Database& db) {
    JET_ASSIGN(auto cursor, db.openTable("Cards"));
    std::vector<ReadRow> rows;
    while (cursor->hasRow()) {
        JET_ASSIGN(auto values, cursor->values());
        ReadRow row;
        row.writer = std::get<int32_t>(values[1]);
        row.seq = std::get<int32_t>(values[2]);
        row.name = std::get<std::string>(values[3]);
        row.notes = std::get<std::string>(values[4]);
        rows.push_back(std::move(row));
        JET_TRY(cursor->moveNext());
    }
    return rows;
}

class SharedUse : public testing::TestWithParam<JetVersion> {
  protected:
    void SetUp() override {
        database_ = scratch_.path() / "1.mdb";
        jet::NewTable cards{
            "Cards",
            {{"ID", jet::ColumnType::Long, 0, true},
             {"Writer", jet::ColumnType::Long},
             {"Seq", jet::ColumnType::Long},
             {"Name", jet::ColumnType::Text, 50},
             {"Notes", jet::ColumnType::Memo}},
            {{"PrimaryKey", {{"ID"}}, true, true}, {"Name", {{"Name"}}, false, true}},
            {}};
        Status created = jet::createDatabase(database_.string(), GetParam(), {&cards, 1});
        ASSERT_TRUE(created) << created.message();
    }

    fs::path lockFilePath() const { return scratch_.path() / "1.ldb"; }

    testsupport::ScratchDir scratch_;
    fs::path database_;
};

TEST_P(SharedUse, LockFileHoldsOneEntryPerUserAndGoesWithTheLast) {
    auto first = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(first) << first.status().message();
    ASSERT_TRUE(fs::exists(lockFilePath()));
    auto second = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(second) << second.status().message();
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();

    // Three users, three 64-byte entries: computer name, then "Admin".
    std::vector<uint8_t> entries = bytesOf(lockFilePath());
    ASSERT_EQ(entries.size(), 3u * 64);
    for (size_t slot = 0; slot < 3; ++slot) {
        std::string user(reinterpret_cast<const char*>(entries.data() + slot * 64 + 32), 5);
        EXPECT_EQ(user, "Admin") << "slot " << slot + 1;
    }

    ASSERT_TRUE((*second)->insertRow("Cards", rowOf(2, 1)));
    second->reset();
    first->reset();
    EXPECT_TRUE(fs::exists(lockFilePath())) << "a reader still has the file open";
    reader->reset();
    EXPECT_FALSE(fs::exists(lockFilePath()));
    EXPECT_FALSE(fs::exists(jet::Journal::pathFor(database_.string())));
}

TEST_P(SharedUse, ReaderMakesNoLockFile) {
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    EXPECT_FALSE(fs::exists(lockFilePath()));
    EXPECT_TRUE((*reader)->tableNames());
}

TEST_P(SharedUse, KilledUsersLockFileBlocksNoOne) {
    pid_t child = forkRunning([&] {
        auto db = jet::Database::open(database_.string(), writable());
        if (!db || !(*db)->insertRow("Cards", rowOf(1, 1))) return false;
        ::raise(SIGKILL);  // dies holding its slot, lock file left behind
        return false;
    });
    ASSERT_EQ(exitStatusOf(child), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(lockFilePath()));

    auto db = jet::Database::open(database_.string(), writable(std::chrono::milliseconds(200)));
    ASSERT_TRUE(db) << db.status().message();
    ASSERT_TRUE((*db)->insertRow("Cards", rowOf(0, 1)));
    auto rows = readCards(**db);
    ASSERT_TRUE(rows) << rows.status().message();
    EXPECT_EQ(rows->size(), 2u);
    db->reset();
    EXPECT_FALSE(fs::exists(lockFilePath())) << "the last user out removes it";
}

// Another program's transaction holds our write lock: in the lock file, or
// (through another name of the file) on the database itself. Its hold is an
// open of the file of its own, whose locks conflict with ours as another
// process's do.
TEST_P(SharedUse, WriterWaitsBoundedThenReportsBusy) {
    auto db = jet::Database::open(database_.string(), writable(std::chrono::milliseconds(150)));
    ASSERT_TRUE(db) << db.status().message();
    std::vector<uint8_t> before = bytesOf(database_);
    const std::pair<fs::path, jet::ByteRange> holds[] = {
        {lockFilePath(), {0x70000001, 1}},
        {database_, {0x100000001, 1}},
    };
    for (const auto& [file, writeLock] : holds) {
        SCOPED_TRACE(file.string());
        auto other = jet::openPosixFile(file.string(), jet::OpenMode::ReadWrite);
        ASSERT_TRUE(other) << other.status().message();
        auto held = (*other)->tryLock(writeLock, jet::LockKind::Exclusive);
        ASSERT_TRUE(held && *held);

        auto refused = (*db)->insertRow("Cards", rowOf(0, 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.status().code(), Status::Code::Busy);
        for (const std::string& part :
             {database_.string(),
              std::string("the database is busy: another program is changing it")}) {
            EXPECT_NE(refused.status().message().find(part), std::string::npos)
                << refused.status().message();
        }
        EXPECT_EQ(bytesOf(database_), before);
    }
    auto added = (*db)->insertRow("Cards", rowOf(0, 1));
    EXPECT_TRUE(added) << added.status().message();
}

TEST_P(SharedUse, ReaderSeesAnotherProcessesChangeAtItsNextRead) {
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    auto cursor = (*reader)->openTable("Cards");
    ASSERT_TRUE(cursor) << cursor.status().message();
    EXPECT_FALSE((*cursor)->hasRow());

    pid_t child = forkRunning([&] {
        auto db = jet::Database::open(database_.string(), writable());
        return db && (*db)->insertRow("Cards", rowOf(1, 1));
    });
    ASSERT_EQ(exitStatusOf(child), 0);

    ASSERT_TRUE((*cursor)->moveFirst());
    ASSERT_TRUE((*cursor)->hasRow()) << "the open cursor sees the new row";
    auto name = (*cursor)->value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), nameOf(1, 1));

    jet::RowId row = (*cursor)->rowId();
    child = forkRunning([&] {
        auto db = jet::Database::open(database_.string(), writable());
        return db && (*db)->updateRow("Cards", row, {{"Name", std::string("renamed")}});
    });
    ASSERT_EQ(exitStatusOf(child), 0);
    name = (*cursor)->value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), "renamed") << "no stale value of the current row";
}

TEST_P(SharedUse, TwoWriterProcessesLoseNoRowAndAReaderSeesNoHalfRow) {
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        writers.push_back(forkRunning([&, writer] {
            auto db = jet::Database::open(database_.string(), writable());
            if (!db) return false;
            for (int seq = 0; seq < kRowsPerWriter; ++seq) {
                if (!(*db)->insertRow("Cards", rowOf(writer, seq))) return false;
            }
            return true;
        }));
    }
    // Reads while they write: every row seen is whole.
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    size_t seen = 0;
    int rounds = 0;
    while (seen < 2u * kRowsPerWriter && rounds++ < 2000) {
        auto rows = readCards(**reader);
        ASSERT_TRUE(rows) << rows.status().message();
        for (const ReadRow& row : *rows) {
            ASSERT_EQ(row.name, nameOf(row.writer, row.seq));
            ASSERT_EQ(row.notes, notesOf(row.writer, row.seq));
        }
        seen = rows->size();
    }
    for (pid_t writer : writers) EXPECT_EQ(exitStatusOf(writer), 0);

    auto rows = readCards(**reader);
    ASSERT_TRUE(rows) << rows.status().message();
    std::set<std::pair<int, int>> found;
    for (const ReadRow& row : *rows) found.insert({row.writer, row.seq});
    EXPECT_EQ(rows->size(), 2u * kRowsPerWriter);
    EXPECT_EQ(found.size(), 2u * kRowsPerWriter);
}

// Once the journal exists, a reader watches its header in memory instead of
// asking the file system; every later change of another process must still
// show at the reader's next move, and at its next read of the current row.
TEST_P(SharedUse, ReaderSeesEachChangeAtItsNextMove) {
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    auto inAnotherProcess = [&](auto change) {
        return exitStatusOf(forkRunning([&] {
            auto db = jet::Database::open(database_.string(), writable());
            return db && change(**db);
        }));
    };
    ASSERT_EQ(inAnotherProcess([](jet::Database& db) {
                  return db.insertRow("Cards", rowOf(1, 1)) && db.insertRow("Cards", rowOf(1, 2));
              }),
              0);

    auto opened = (*reader)->openTable("Cards");
    ASSERT_TRUE(opened) << opened.status().message();
    jet::Cursor& cursor = **opened;
    ASSERT_TRUE(cursor.moveNext());
    const jet::RowId second = cursor.rowId();
    ASSERT_TRUE(cursor.moveFirst());
    const jet::RowId first = cursor.rowId();

    auto nameHere = [&]() -> std::string {
        auto name = cursor.value("Name");
        return name ? std::get<std::string>(*name) : "error: " + name.status().message();
    };
    ASSERT_EQ(inAnotherProcess([&](jet::Database& db) {
                  return db.updateRow("Cards", second, {{"Name", std::string("second, changed")}});
              }),
              0);
    ASSERT_TRUE(cursor.moveNext());
    EXPECT_EQ(nameHere(), "second, changed");

    ASSERT_EQ(inAnotherProcess([&](jet::Database& db) {
                  return db.updateRow("Cards", second, {{"Name", std::string("second, again")}});
              }),
              0);
    EXPECT_EQ(nameHere(), "second, again") << "the current row read again, no move between";

    ASSERT_EQ(inAnotherProcess([&](jet::Database& db) { return db.deleteRow("Cards", first); }), 0);
    ASSERT_TRUE(cursor.movePrevious());
    EXPECT_TRUE(cursor.bof()) << "the row before was deleted meanwhile";

    ASSERT_EQ(
        inAnotherProcess([](jet::Database& db) { return db.insertRow("Cards", rowOf(1, 3)); }), 0);
    ASSERT_TRUE(cursor.moveLast());
    EXPECT_EQ(nameHere(), nameOf(1, 3));
}

// A reader alone, with no journal beside the file, learns of a writer's
// arrival from the folder's change time instead of looking the journal up on
// each read. The writer comes within microseconds of the reader's look, and
// is seen at the next read in every round: in odd rounds the folder last
// changed within the same tick of the coarse clock (its change time then
// tells nothing and the journal is looked up, unless the kernel stamps
// finely), in even rounds ticks before. The file is named bare, from the
// working folder.
TEST_P(SharedUse, LoneReaderSeesAWriterArriveAtOnce) {
    struct WorkingFolder {
        fs::path before = fs::current_path();
        explicit WorkingFolder(const fs::path& to) { fs::current_path(to); }
        ~WorkingFolder() { fs::current_path(before); }
    } inScratch(scratch_.path());
    const std::string journal = jet::Journal::pathFor("1.mdb");
    for (int round = 1; round <= 40; ++round) {
        ASSERT_FALSE(fs::exists(journal)) << "round " << round;
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto reader = jet::Database::open("1.mdb");
        ASSERT_TRUE(reader) << reader.status().message();
        auto opened = (*reader)->openTable("Cards");
        ASSERT_TRUE(opened) << opened.status().message();
        jet::Cursor& cursor = **opened;
        ASSERT_TRUE(cursor.moveLast());

        auto writer = jet::Database::open("1.mdb", writable());
        ASSERT_TRUE(writer) << writer.status().message();
        ASSERT_TRUE((*writer)->insertRow("Cards", rowOf(1, round)));
        ASSERT_TRUE(cursor.moveLast());
        auto name = cursor.value("Name");
        ASSERT_TRUE(name) << name.status().message();
        EXPECT_EQ(std::get<std::string>(*name), nameOf(1, round)) << "round " << round;
        writer->reset();
        // The writer took the reader, in the same process, for gone.
        ASSERT_TRUE(fs::remove(journal) || !fs::exists(journal));
    }
}

// A journal header in the middle of a transaction, as a writer leaves it
// between its journal and its last page write.
void markJournalInTransaction(const std::string& databasePath, JetVersion version) {
    const std::string path = jet::Journal::pathFor(databasePath);
    std::vector<uint8_t> bytes = bytesOf(path);
    ASSERT_GE(bytes.size(), jet::kJournalSectorSize);
    auto header = jet::decodeJournalHeader(
        std::span<const uint8_t, jet::kJournalSectorSize>(bytes.data(), jet::kJournalSectorSize));
    ASSERT_TRUE(header) << header.status().message();
    header->pageSize = version == JetVersion::Jet3 ? 2048 : 4096;
    header->sequence += 1;
    header->inTransaction = true;
    header->recordCount = 0;  // no page to put back: the database stays as it is
    header->originalLength = fs::file_size(databasePath);
    header->newLength = header->originalLength;
    std::array<uint8_t, jet::kJournalSectorSize> sector{};
    jet::encodeJournalHeader(*header, sector);
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(sector.data()), sector.size());
    ASSERT_TRUE(out.good());
}

TEST_P(SharedUse, ReaderWaitsForATransactionUnderWayAndReadsPastItsDeadWriter) {
    {
        auto writer = jet::Database::open(database_.string(), writable());
        ASSERT_TRUE(writer) << writer.status().message();
        ASSERT_TRUE((*writer)->insertRow("Cards", rowOf(1, 1)));
    }
    jet::DatabaseOptions options;
    options.busyWait = std::chrono::milliseconds(150);
    auto reader = jet::Database::open(database_.string(), options);
    ASSERT_TRUE(reader) << reader.status().message();
    // The journal is kept while the reader has the file open.
    auto writer = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(writer) << writer.status().message();
    ASSERT_TRUE((*writer)->insertRow("Cards", rowOf(1, 2)));
    writer->reset();
    auto opened = (*reader)->openTable("Cards");
    ASSERT_TRUE(opened) << opened.status().message();
    jet::Cursor& cursor = **opened;

    // Another process in the middle of a transaction: its write lock held,
    // its journal saying so.
    WriteLockInChild otherUser;
    ASSERT_TRUE(otherUser.start(database_.string()));
    markJournalInTransaction(database_.string(), GetParam());

    const jet::RowId before = cursor.rowId();
    Status waited = cursor.moveNext();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.code(), Status::Code::Busy);
    EXPECT_NE(waited.message().find(database_.string()), std::string::npos) << waited.message();
    EXPECT_TRUE(cursor.rowId() == before) << "a failed move keeps the position";

    // The writer dies: the file is read as it stands.
    ASSERT_EQ(otherUser.finish(), 0);
    ASSERT_TRUE(cursor.moveNext());
    auto name = cursor.value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), nameOf(1, 2));

    // The next writer settles the journal and writes; the reader sees it.
    writer = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(writer) << writer.status().message();
    ASSERT_TRUE((*writer)->insertRow("Cards", rowOf(1, 3)));
    ASSERT_TRUE(cursor.moveNext());
    ASSERT_TRUE(cursor.hasRow());
    name = cursor.value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), nameOf(1, 3));
}

// Our writers keep the journal while anyone has the file open; one deleted
// by hand and made again by the next writer is a new file the reader's
// watch must move to, within the interval it promises for such changes.
TEST_P(SharedUse, JournalDeletedAndMadeAgainIsNoticed) {
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    jet::RowId row;
    {
        auto writer = jet::Database::open(database_.string(), writable());
        ASSERT_TRUE(writer) << writer.status().message();
        auto added = (*writer)->insertRow("Cards", rowOf(1, 1));
        ASSERT_TRUE(added) << added.status().message();
        row = *added;
    }
    auto opened = (*reader)->openTable("Cards");
    ASSERT_TRUE(opened) << opened.status().message();
    ASSERT_TRUE((*opened)->hasRow());

    ASSERT_TRUE(fs::remove(jet::Journal::pathFor(database_.string())));
    {
        auto writer = jet::Database::open(database_.string(), writable());
        ASSERT_TRUE(writer) << writer.status().message();
        ASSERT_TRUE((*writer)->updateRow("Cards", row, {{"Name", std::string("made again")}}));
    }
    std::this_thread::sleep_for(jet::ChangeWatch::kFullLookEvery + std::chrono::milliseconds(20));
    ASSERT_TRUE((*opened)->moveFirst());
    auto name = (*opened)->value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), "made again");
}

// Another program may cut the journal to nothing while a reader watches its
// header (a sync client, "> file"): the reader reads on as the file stands,
// and sees the next writer's change.
TEST_P(SharedUse, JournalCutToNothingWhileWatchedIsReadPast) {
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    jet::RowId row;
    {
        auto writer = jet::Database::open(database_.string(), writable());
        ASSERT_TRUE(writer) << writer.status().message();
        auto added = (*writer)->insertRow("Cards", rowOf(1, 1));
        ASSERT_TRUE(added) << added.status().message();
        row = *added;
    }
    // The reader finds the journal the writer kept, sound, and watches it.
    auto opened = (*reader)->openTable("Cards");
    ASSERT_TRUE(opened) << opened.status().message();
    jet::Cursor& cursor = **opened;
    ASSERT_TRUE(cursor.hasRow());

    fs::resize_file(jet::Journal::pathFor(database_.string()), 0);
    ASSERT_TRUE(cursor.moveFirst());
    auto name = cursor.value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), nameOf(1, 1));

    {
        auto writer = jet::Database::open(database_.string(), writable());
        ASSERT_TRUE(writer) << writer.status().message();
        ASSERT_TRUE((*writer)->updateRow("Cards", row, {{"Name", std::string("after the cut")}}));
    }
    ASSERT_TRUE(cursor.moveFirst());
    name = cursor.value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), "after the cut");
}

// One file reached by two names has one writer at a time: a symbolic link
// (here to the file, from another folder) shares the lock file and journal
// of its target; a hard link has its own, and meets the write lock held on
// the file itself. Each way, a writer waits for a transaction under way
// through the other name, and two writer processes lose no row.
TEST_P(SharedUse, OneWriterAtATimeWhicheverNameReachesTheFile) {
    fs::create_directory(scratch_.path() / "elsewhere");
    const fs::path symlinked = scratch_.path() / "elsewhere" / "linked.mdb";
    fs::create_symlink(database_, symlinked);
    const fs::path hardLinked = scratch_.path() / "2.mdb";
    fs::create_hard_link(database_, hardLinked);
    EXPECT_EQ(jet::Journal::pathFor(symlinked.string()), jet::Journal::pathFor(database_.string()));
    EXPECT_EQ(jet::LockFile::pathFor(symlinked.string()),
              jet::LockFile::pathFor(database_.string()));

    int writer = 0;
    for (const fs::path& other : {symlinked, hardLinked}) {
        SCOPED_TRACE(other.string());
        ++writer;
        auto first = jet::Database::open(database_.string(), writable(std::chrono::seconds(1)));
        ASSERT_TRUE(first) << first.status().message();
        auto second = jet::Database::open(other.string(), writable(std::chrono::milliseconds(150)));
        ASSERT_TRUE(second) << second.status().message();
        auto transaction = (*first)->beginTransaction();
        ASSERT_TRUE(transaction) << transaction.status().message();
        ASSERT_TRUE((*transaction)->insertRow("Cards", rowOf(writer, 0)));
        auto refused = (*second)->insertRow("Cards", rowOf(writer, 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.status().code(), Status::Code::Busy) << refused.status().message();
        ASSERT_TRUE((*transaction)->commit());
        transaction->reset();
        second->reset();
        first->reset();

        std::vector<pid_t> writers;
        for (const fs::path& name : {database_, other}) {
            writers.push_back(forkRunning([&, name] {
                auto db = jet::Database::open(name.string(), writable());
                if (!db) return false;
                for (int seq = 0; seq < 10; ++seq) {
                    const int row = name == database_ ? 100 + seq : 200 + seq;
                    if (!(*db)->insertRow("Cards", rowOf(writer, row))) return false;
                }
                return true;
            }));
        }
        for (pid_t child : writers) EXPECT_EQ(exitStatusOf(child), 0);
    }
    auto reader = jet::Database::open(database_.string());
    ASSERT_TRUE(reader) << reader.status().message();
    auto rows = readCards(**reader);
    ASSERT_TRUE(rows) << rows.status().message();
    std::set<std::pair<int, int>> found;
    for (const ReadRow& row : *rows) found.insert({row.writer, row.seq});
    EXPECT_EQ(rows->size(), 2u * 21);
    EXPECT_EQ(found.size(), 2u * 21);
}

// This database's own writes show in its open cursor: the row it stands on
// is read again after an update, made alone or in a transaction.
TEST_P(SharedUse, OwnWritesShowInAnOpenCursor) {
    auto db = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(db) << db.status().message();
    ASSERT_TRUE((*db)->insertRow("Cards", rowOf(0, 1)));
    auto opened = (*db)->openTable("Cards");
    ASSERT_TRUE(opened) << opened.status().message();
    jet::Cursor& cursor = **opened;
    ASSERT_TRUE(cursor.hasRow());

    ASSERT_TRUE((*db)->updateRow("Cards", cursor.rowId(), {{"Name", std::string("updated")}}));
    auto values = cursor.values();
    ASSERT_TRUE(values) << values.status().message();
    EXPECT_EQ(std::get<std::string>((*values)[3]), "updated");

    auto transaction = (*db)->beginTransaction();
    ASSERT_TRUE(transaction) << transaction.status().message();
    ASSERT_TRUE(
        (*transaction)->updateRow("Cards", cursor.rowId(), {{"Name", std::string("again")}}));
    ASSERT_TRUE((*transaction)->commit());
    auto name = cursor.value("Name");
    ASSERT_TRUE(name) << name.status().message();
    EXPECT_EQ(std::get<std::string>(*name), "again");
}

// Access ignores our write lock: between our begin and commit it adds one
// to the table's row count, as its insert does, in a page our change read.
// Our commit must not write its stale copy over that page: it fails busy,
// writes nothing, and done again builds on the file as Access left it.
TEST_P(SharedUse, CommitRefusedWhenAnotherProgramChangedAPageItRead) {
    auto db = jet::Database::open(database_.string(), writable());
    ASSERT_TRUE(db) << db.status().message();
    ASSERT_TRUE((*db)->insertRow("Cards", rowOf(0, 1)));
    auto def = (*db)->tableDef("Cards");
    ASSERT_TRUE(def) << def.status().message();
    const jet::Format& format = jet::formatFor(GetParam());
    const off_t countAt =
        off_t{def->tdefPage} * format.pageSize + static_cast<off_t>(format.tdefRowCountOffset);

    auto transaction = (*db)->beginTransaction();
    ASSERT_TRUE(transaction) << transaction.status().message();
    ASSERT_TRUE((*transaction)->insertRow("Cards", rowOf(0, 2)));
    const pid_t access = forkRunning([&] {
        const int fd = ::open(database_.c_str(), O_RDWR);
        uint8_t count = 0;
        bool done = fd >= 0 && ::pread(fd, &count, 1, countAt) == 1;
        ++count;
        done = done && ::pwrite(fd, &count, 1, countAt) == 1;
        return ::close(fd) == 0 && done;
    });
    ASSERT_EQ(exitStatusOf(access), 0);
    const std::vector<uint8_t> asAccessLeftIt = bytesOf(database_);

    const Status committed = (*transaction)->commit();
    EXPECT_EQ(committed.code(), Status::Code::Busy) << committed.message();
    EXPECT_NE(committed.message().find("another program changed the database"), std::string::npos)
        << committed.message();
    EXPECT_EQ(bytesOf(database_), asAccessLeftIt);

    ASSERT_TRUE((*db)->insertRow("Cards", rowOf(0, 2)));
    auto after = (*db)->tableDef("Cards");
    ASSERT_TRUE(after) << after.status().message();
    EXPECT_EQ(after->rowCount, 3u);  // ours, Access's and ours again
}

INSTANTIATE_TEST_SUITE_P(Versions, SharedUse, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& param) {
                             return param.param == JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

// Folders that do not exist, so the paths stand as given (not resolved).
TEST(LockFilePath, SitsBesideTheDatabase) {
    EXPECT_EQ(jet::LockFile::pathFor("/no-such/cards/1.mdb"), "/no-such/cards/1.ldb");
    EXPECT_EQ(jet::LockFile::pathFor("/no-such/my.cards/db"), "/no-such/my.cards/db.ldb");
    EXPECT_EQ(jet::LockFile::pathFor("/no-such/.mdb"), "/no-such/.mdb.ldb");
}

}  // namespace
