// The tag that leads every name of a file to the journal its writer used,
// in memory: a writer through one name stopped halfway through a change, and
// a writer through another name of the same file finds the change by the tag
// and rolls it back. A tag that leads anywhere else is ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/journal/journal.h"
#include "jet/journal/journal_whereabouts.h"
#include "jet/journal/pager.h"
#include "tests/support/page_patterns.h"

namespace {

using testsupport::Bytes;

constexpr uint32_t kPageSize = 512;
const std::string kWriterName = "/memory/a/1.mdb";  // names the file the writer stopped on
const std::string kOtherName = "/memory/b/2.mdb";   // another name of the same file

// `name`'s file changed halfway: its journal hot, page 1 new, page 2 not yet.
void stopHalfwayThroughAChange(jet::FileSystem& fs, const std::string& name) {
    auto file = fs.openFile(name, jet::OpenMode::ReadWrite);
    ASSERT_TRUE(file) << file.status().message();
    auto journal = jet::Journal::openForWriting(fs, jet::Journal::pathFor(name));
    ASSERT_TRUE(journal) << journal.status().message();
    const Bytes one = testsupport::patternPage(kPageSize, 1, 9);
    const Bytes two = testsupport::patternPage(kPageSize, 2, 9);
    const std::vector<jet::JournaledPage> pages{{1, one}, {2, two}};
    jet::JournalNewState newState;
    newState.add(1, one);
    newState.add(2, two);
    const uint64_t length = 4 * kPageSize;
    ASSERT_TRUE(
        journal->writeTransaction(**file, kPageSize, pages, length, length, newState.value()));
    ASSERT_TRUE((*file)->writeAt(kPageSize, one));
}

Bytes contents(jet::FileSystem& fs, const std::string& name) {
    auto file = fs.openFile(name, jet::OpenMode::ReadOnly);
    EXPECT_TRUE(file) << file.status().message();
    Bytes bytes(static_cast<size_t>(*(*file)->size()));
    EXPECT_TRUE((*file)->readAt(0, bytes));
    return bytes;
}

void install(jet::FileSystem& fs, const std::string& name, const Bytes& bytes) {
    auto file = fs.createFile(name);
    ASSERT_TRUE(file) << file.status().message();
    ASSERT_TRUE((*file)->writeAt(0, bytes));
}

jet::JournalCondition conditionOf(jet::FileSystem& fs, const std::string& journalPath) {
    auto journal = jet::Journal::openForReading(fs, journalPath);
    EXPECT_TRUE(journal) << journal.status().message();
    return journal ? journal->condition() : jet::JournalCondition::Unreadable;
}

TEST(JournalWhereabouts, AWriterThroughAnotherNameFollowsTheTagOnlyToThisFile) {
    const Bytes original = testsupport::patternFile(kPageSize, 4, 1);
    struct Case {
        const char* what;
        std::string tag;  // empty: none
        bool followed;
    };
    const Case cases[] = {
        {"another name of the file", kWriterName, true},
        {"no tag", "", false},
        {"a copy of the file with the journal beside it", "/memory/c/copy.mdb", false},
        {"a name that is gone, its journal left", "/memory/gone.mdb", false},
        {"a relative name", "memory/a/1.mdb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fs = jet::makeMemoryFileSystem();
        install(*fs, kWriterName, original);
        ASSERT_TRUE(fs->linkFile(kWriterName, kOtherName));
        stopHalfwayThroughAChange(*fs, kWriterName);
        const Bytes torn = contents(*fs, kWriterName);
        ASSERT_NE(torn, original);
        // Elsewhere, the same bytes and the same journal: a trap for a tag
        // followed without asking whether it reaches this file.
        const Bytes journal = contents(*fs, jet::Journal::pathFor(kWriterName));
        install(*fs, "/memory/c/copy.mdb", torn);
        install(*fs, jet::Journal::pathFor("/memory/c/copy.mdb"), journal);
        install(*fs, jet::Journal::pathFor("/memory/gone.mdb"), journal);

        auto file = fs->openFile(kOtherName, jet::OpenMode::ReadWrite);
        ASSERT_TRUE(file);
        if (!c.tag.empty()) {
            ASSERT_TRUE((*file)->writeTag(jet::kWriterTag, c.tag));
        }
        auto pager = jet::Pager::create(*fs, **file, kOtherName, kPageSize);
        ASSERT_TRUE(pager);
        {
            auto tx = (*pager)->begin();
            ASSERT_TRUE(tx) << tx.status().message();
        }
        EXPECT_EQ((*pager)->takeRolledBack(), c.followed);
        EXPECT_EQ(contents(*fs, kOtherName), c.followed ? original : torn);
        EXPECT_EQ(conditionOf(*fs, jet::Journal::pathFor(kWriterName)),
                  c.followed ? jet::JournalCondition::Idle : jet::JournalCondition::Hot);
        EXPECT_EQ(contents(*fs, "/memory/c/copy.mdb"), torn);
        EXPECT_EQ(conditionOf(*fs, jet::Journal::pathFor("/memory/c/copy.mdb")),
                  jet::JournalCondition::Hot);
        EXPECT_EQ(conditionOf(*fs, jet::Journal::pathFor("/memory/gone.mdb")),
                  jet::JournalCondition::Hot);
    }
}

// A writer tags the file with its own name before its journal holds a
// change; a transaction that changes nothing leaves the tag as it was.
TEST(JournalWhereabouts, AWriterTagsTheFileBeforeItsFirstChange) {
    auto fs = jet::makeMemoryFileSystem();
    install(*fs, kWriterName, testsupport::patternFile(kPageSize, 4, 1));
    ASSERT_TRUE(fs->linkFile(kWriterName, kOtherName));
    auto file = fs->openFile(kOtherName, jet::OpenMode::ReadWrite);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->writeTag(jet::kWriterTag, kWriterName));
    auto pager = jet::Pager::create(*fs, **file, kOtherName, kPageSize);
    ASSERT_TRUE(pager);
    {
        auto tx = (*pager)->begin();
        ASSERT_TRUE(tx);
    }
    EXPECT_EQ((*file)->readTag(jet::kWriterTag), kWriterName);
    {
        auto tx = (*pager)->begin();
        ASSERT_TRUE(tx);
        ASSERT_TRUE(tx->write(1, testsupport::patternPage(kPageSize, 1, 3)));
        ASSERT_TRUE(tx->commit());
    }
    auto writer = fs->openFile(kWriterName, jet::OpenMode::ReadOnly);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->readTag(jet::kWriterTag), kOtherName);
    EXPECT_FALSE(jet::readWriterTag(**file, kOtherName).otherName);
    EXPECT_EQ(jet::readWriterTag(**writer, kWriterName).otherName, kOtherName);
}

}  // namespace
