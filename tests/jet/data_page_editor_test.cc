// Rows added to a data page in place, as a bulk insert adds them: the page
// must come out byte for byte as taking it apart, adding the row and packing
// it again would make it, and any page that is not packed that way is left
// to that slower path.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "jet/pages/data_page_editor.h"
#include "jet/util/byte_order.h"

namespace {

using jet::DataPageEditor;
using jet::JetVersion;
using InPlace = DataPageEditor::InPlace;

constexpr uint32_t kOwner = 0x1234;

std::vector<uint8_t> rowOf(size_t length, uint8_t fill) {
    return std::vector<uint8_t>(length, fill);
}

// A packed page holding rows of the given lengths (the second one an
// overflow header, as flags must survive).
std::vector<uint8_t> packedPage(const jet::Format& format, const std::vector<size_t>& lengths) {
    auto editor = DataPageEditor::empty(format, kOwner);
    for (size_t i = 0; i < lengths.size(); ++i) {
        editor.add(rowOf(lengths[i], static_cast<uint8_t>(0x10 + i)),
                   i == 1 ? jet::kRowOverflowHeader : 0);
    }
    auto built = editor.build();
    EXPECT_TRUE(built) << built.status().message();
    return built ? *built : std::vector<uint8_t>{};
}

// What parse, add and build make of the page.
std::vector<uint8_t> slowAppend(const jet::Format& format, const std::vector<uint8_t>& page,
                                const std::vector<uint8_t>& row, uint16_t flags) {
    auto editor = DataPageEditor::parse(format, 7, page);
    EXPECT_TRUE(editor) << editor.status().message();
    EXPECT_TRUE(editor->canAdd(row.size()));
    editor->add(row, flags);
    auto built = editor->build();
    EXPECT_TRUE(built) << built.status().message();
    return built ? *built : std::vector<uint8_t>{};
}

InPlace check(const jet::Format& format, const std::vector<uint8_t>& page, size_t length) {
    auto answer = DataPageEditor::canAppend(format, 7, page, length);
    EXPECT_TRUE(answer) << answer.status().message();
    return answer ? *answer : InPlace::NotPacked;
}

// The quick look taken at a page the last append or build left.
InPlace checkAfterAppend(const jet::Format& format, const std::vector<uint8_t>& page,
                         size_t length) {
    auto answer = DataPageEditor::canAppendAfterAppend(format, 7, page, length);
    EXPECT_TRUE(answer) << answer.status().message();
    return answer ? *answer : InPlace::NotPacked;
}

class DataPageAppend : public ::testing::TestWithParam<JetVersion> {
  protected:
    const jet::Format& format() const { return jet::formatFor(GetParam()); }
};

TEST_P(DataPageAppend, MatchesTakingThePageApart) {
    struct Case {
        std::vector<size_t> rows;  // already on the page
        size_t length;             // of the row added
        bool garbageInFreeSpace;   // left by another writer
    };
    const size_t tableEnd = format().dataRowTableOffset;
    const size_t room = format().pageSize - tableEnd;
    const Case cases[] = {
        {{}, 40, false},                   // the first row of a new page
        {{30, 4, 100}, 57, false},         // after rows of every kind
        {{30, 4, 0}, 0, true},             // empty rows, stale bytes in the free space
        {{room - 2 - 2 - 60}, 60, false},  // exactly the room left
    };
    for (const auto& c : cases) {
        auto page = packedPage(format(), c.rows);
        if (c.garbageInFreeSpace) page[tableEnd + 2 * c.rows.size() + 5] = 0xEE;
        const auto row = rowOf(c.length, 0xAB);
        auto expected = slowAppend(format(), page, row, jet::kRowOverflowTarget);
        ASSERT_EQ(check(format(), page, row.size()), InPlace::Fits) << c.rows.size();
        if (!c.garbageInFreeSpace) {
            // As build() left it: the quick look and the append that leaves
            // the free space alone come to the same page.
            auto quick = page;
            ASSERT_EQ(checkAfterAppend(format(), quick, row.size()), InPlace::Fits);
            DataPageEditor::append(format(), quick, row, jet::kRowOverflowTarget, true);
            EXPECT_EQ(quick, expected) << "rows already there: " << c.rows.size();
        }
        EXPECT_EQ(DataPageEditor::append(format(), page, row, jet::kRowOverflowTarget),
                  c.rows.size());
        EXPECT_EQ(page, expected) << "rows already there: " << c.rows.size();
    }
}

TEST_P(DataPageAppend, QuickLookAfterABuildWithADeletedRow) {
    // build() leaves a deleted row without bytes, the page still packed.
    auto editor = DataPageEditor::empty(format(), kOwner);
    editor.add(rowOf(30, 0x11), 0);
    editor.add({}, jet::kRowDeleted);
    editor.add(rowOf(12, 0x22), 0);
    auto page = editor.build();
    ASSERT_TRUE(page);
    const auto row = rowOf(25, 0xAB);
    const auto expected = slowAppend(format(), *page, row, 0);
    ASSERT_EQ(checkAfterAppend(format(), *page, row.size()), InPlace::Fits);
    EXPECT_EQ(DataPageEditor::append(format(), *page, row, 0, true), 3);
    EXPECT_EQ(*page, expected);
}

TEST_P(DataPageAppend, NewPageMatchesAnEmptyEditor) {
    std::vector<uint8_t> page(format().pageSize, 0x5A);  // a page given back, not yet zeroed
    DataPageEditor::initialize(format(), page, kOwner);
    EXPECT_EQ(page, packedPage(format(), {}));
}

TEST_P(DataPageAppend, LeavesOtherPagesToTheSlowPath) {
    const size_t tableEnd = format().dataRowTableOffset;
    auto page = packedPage(format(), {30, 20, 10});
    EXPECT_EQ(check(format(), page, format().pageSize), InPlace::NoRoom);
    const size_t free = format().pageSize - tableEnd - 6 - 60;
    EXPECT_EQ(check(format(), page, free - 1), InPlace::NoRoom);  // no room for its slot

    auto deleted = page;
    jet::storeU16(deleted, tableEnd + 2, jet::kRowDeleted);
    EXPECT_EQ(check(format(), deleted, 8), InPlace::NotPacked);

    auto unordered = page;  // the third row starts above the second
    jet::storeU16(unordered, tableEnd + 4, static_cast<uint16_t>(format().pageSize - 5));
    EXPECT_EQ(check(format(), unordered, 8), InPlace::NotPacked);
    // Its free-space field no longer matches its last row: the quick look
    // does not trust it.
    EXPECT_EQ(checkAfterAppend(format(), unordered, 8), InPlace::NotPacked);
    EXPECT_EQ(checkAfterAppend(format(), page, free - 1), InPlace::NoRoom);

    auto full = DataPageEditor::empty(format(), kOwner);
    for (int i = 0; i < 255; ++i) full.add({}, 0);
    auto fullPage = full.build();
    ASSERT_TRUE(fullPage);
    EXPECT_EQ(check(format(), *fullPage, 0), InPlace::NoRoom);  // the most rows a page takes
    EXPECT_EQ(checkAfterAppend(format(), *fullPage, 0), InPlace::NoRoom);

    auto notData = page;
    notData[0] = 0x02;
    EXPECT_FALSE(DataPageEditor::canAppend(format(), 7, notData, 8));
    EXPECT_FALSE(DataPageEditor::canAppendAfterAppend(format(), 7, notData, 8));
}

INSTANTIATE_TEST_SUITE_P(Versions, DataPageAppend,
                         ::testing::Values(JetVersion::Jet3, JetVersion::Jet4));

}  // namespace
