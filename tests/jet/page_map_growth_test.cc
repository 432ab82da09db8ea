// Page maps as a file outgrows them: the global map on page 1 turns into a
// reference map once page 1 has no room for a wider bitmap, a reference map
// gains a bitmap page when the file reaches the next stretch of pages, and a
// table's and a memo column's maps turn into reference maps once their pages
// lie too far apart for the inline window. Each file is read back by the
// engine, the integrity check and mdbtools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/create/creation_header.h"
#include "jet/create/database_creator.h"
#include "jet/pages/data_page_editor.h"
#include "jet/pages/usage_map.h"
#include "jet/util/byte_order.h"
#include "tests/jet/engine_fixture.h"
#include "tests/jet/write_test_support.h"

namespace {

using jet::JetVersion;
using jet::Value;

const jet::Format& formatOf(JetVersion version) {
    return jet::formatFor(version);
}

uint64_t bitsPerBitmapPage(JetVersion version) {
    return uint64_t{formatOf(version).pageSize - jet::kUsageBitmapPageHeaderSize} * 8;
}

std::vector<uint8_t> cardImage(JetVersion version) {
    jet::NewTable cards{"Cards",
                        {{"ID", jet::ColumnType::Long, 0, true},
                         {"Name", jet::ColumnType::Text, 50},
                         {"CardText", jet::ColumnType::Memo}},
                        {{"PrimaryKey", {{"ID"}}, true, true}},
                        {}};
    auto image = jet::buildDatabaseImage(version, {&cards, 1});
    EXPECT_TRUE(image) << image.status().message();
    return image ? std::move(*image) : std::vector<uint8_t>{};
}

std::span<uint8_t> pageOf(std::vector<uint8_t>& image, JetVersion version, uint32_t page) {
    const size_t size = formatOf(version).pageSize;
    return std::span<uint8_t>(image).subspan(page * size, size);
}

// Rewrites page 1 with `change` applied to its two map rows.
template <typename Change>
void rewritePageOne(std::vector<uint8_t>& image, JetVersion version, Change change) {
    auto page = pageOf(image, version, 1);
    auto editor = jet::DataPageEditor::parse(formatOf(version), 1, page);
    ASSERT_TRUE(editor) << editor.status().message();
    ASSERT_EQ(editor->rowCount(), 2u);
    change(*editor);
    auto built = editor->build();
    ASSERT_TRUE(built) << built.status().message();
    std::copy(built->begin(), built->end(), page.begin());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// A memo long enough that no two share a page: each row adds a page.
std::string pageFillingText(JetVersion version, size_t row) {
    return std::string(formatOf(version).pageSize * 6 / 10, static_cast<char>('a' + row % 26));
}

void insertCards(jet::Database& db, JetVersion version, size_t from, size_t count) {
    auto transaction = db.beginTransaction();
    ASSERT_TRUE(transaction) << transaction.status().message();
    for (size_t i = from; i < from + count; ++i) {
        auto row = (*transaction)
                       ->insertRow("Cards", {{"Name", "card " + std::to_string(i)},
                                             {"CardText", pageFillingText(version, i)}});
        ASSERT_TRUE(row) << i << ": " << row.status().message();
    }
    auto committed = (*transaction)->commit();
    ASSERT_TRUE(committed) << committed.message();
}

uint32_t pageCountOf(const std::filesystem::path& path, JetVersion version) {
    return static_cast<uint32_t>(std::filesystem::file_size(path) / formatOf(version).pageSize);
}

// Page 1's row 0: the global map.
std::vector<uint8_t> globalMapRow(const std::filesystem::path& path, JetVersion version) {
    std::vector<uint8_t> page(formatOf(version).pageSize);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(page.size()));
    in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
    EXPECT_TRUE(in.good());
    auto editor = jet::DataPageEditor::parse(formatOf(version), 1, page);
    EXPECT_TRUE(editor) << editor.status().message();
    return editor ? editor->row(0).bytes : std::vector<uint8_t>{};
}

// The file is sound, and the engine and mdbtools read `rows` cards from it,
// each with the memo it was written with.
void expectReadable(const std::filesystem::path& path, JetVersion version, size_t rows) {
    auto report = jet::checkDatabaseFile(path.string());
    ASSERT_TRUE(report) << report.status().message();
    for (const auto& fault : report->faults()) ADD_FAILURE() << fault.text;
    auto read = writetest::readRows(path, "Cards");
    ASSERT_EQ(read.size(), rows);
    for (const auto& row : read) {
        const auto* name = std::get_if<std::string>(&row.values[1]);
        const auto* text = std::get_if<std::string>(&row.values[2]);
        ASSERT_TRUE(name && text && name->starts_with("card "));
        ASSERT_EQ(*text, pageFillingText(version, std::stoul(name->substr(5)))) << *name;
    }
    writetest::expectIndexesMatchRows(path, "Cards");
    if (codectest::haveMdbtools()) {
        EXPECT_EQ(writetest::mdbExport(path, "Cards").size(), rows + 1);  // a header line too
    }
}

class PageMapGrowthTest : public ::testing::TestWithParam<JetVersion> {
  protected:
    testsupport::ScratchDir dir_;
};

TEST_P(PageMapGrowthTest, InlineMapsTurnIntoReferenceMapsAndFreedPagesAreFoundInThem) {
    const JetVersion version = GetParam();
    auto image = cardImage(version);
    // Page 1's second map takes all but a few bytes of the page, so the
    // global map cannot widen far past the standard window.
    rewritePageOne(image, version, [](jet::DataPageEditor& page) {
        auto& second = page.row(1).bytes;
        second.resize(second.size() + static_cast<size_t>(page.freeSpace()) - 8, 0);
    });
    const auto path = dir_.path() / "cards.mdb";
    writeFile(path, image);

    // More pages than both the widened global map and a table's inline window reach.
    const uint64_t window = jet::standardMapBitmapBytes(formatOf(version)) * 8;
    const size_t cards = static_cast<size_t>(window) + 150;
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        insertCards(*db, version, 0, cards);
    }
    ASSERT_EQ(globalMapRow(path, version).at(0), jet::kUsageMapReference);
    {
        auto file = jet::openPosixFile(path.string(), jet::OpenMode::ReadOnly);
        ASSERT_TRUE(file);
        auto header = jet::readDatabaseHeader(**file);
        ASSERT_TRUE(header);
        auto context = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 16);
        auto table = enginetest::definitionOf(*context, "Cards");
        for (jet::RowId map : {table.ownedPages, table.longValueMaps.at(0).ownedPages}) {
            auto loaded = jet::UsageMap::load(context->pages, *context->format, map);
            ASSERT_TRUE(loaded) << loaded.status().message();
            EXPECT_FALSE(loaded->isInline());
        }
    }
    expectReadable(path, version, cards);

    // Deleting cards frees their memo pages; new cards take those pages
    // instead of growing the file.
    const uint32_t pagesBefore = pageCountOf(path, version);
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        auto rows = writetest::readRows(*db, "Cards");
        auto transaction = db->beginTransaction();
        ASSERT_TRUE(transaction);
        for (size_t i = 0; i < 80; i += 2) {
            ASSERT_TRUE((*transaction)->deleteRow("Cards", rows[i].id));
        }
        ASSERT_TRUE((*transaction)->commit());
        insertCards(*db, version, cards, 30);
    }
    EXPECT_EQ(pageCountOf(path, version), pagesBefore);
    expectReadable(path, version, cards - 40 + 30);
}

// A global map whose bitmap reaches only part of the file (as another
// program may leave it): widened for a page past its end, the pages it did
// not reach inside the file stay in use, never handed out and zeroed.
TEST_P(PageMapGrowthTest, GlobalMapEndingShortKeepsThePagesItMissedInUse) {
    const JetVersion version = GetParam();
    auto image = cardImage(version);
    rewritePageOne(image, version, [](jet::DataPageEditor& page) {
        auto& global = page.row(0).bytes;
        global.resize(jet::kUsageMapInlineBitmapOffset + 1);  // pages 0 to 7 only
    });
    ASSERT_GT(image.size() / formatOf(version).pageSize, 9u);
    const auto path = dir_.path() / "cards.mdb";
    writeFile(path, image);
    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        insertCards(*db, version, 0, 20);
    }
    expectReadable(path, version, 20);
}

TEST_P(PageMapGrowthTest, ReferenceGlobalMapGainsABitmapPageForTheNextStretch) {
    const JetVersion version = GetParam();
    const jet::Format& format = formatOf(version);
    auto image = cardImage(version);
    const auto created = static_cast<uint32_t>(image.size() / format.pageSize);
    // A file a few pages short of the first bitmap page's reach: a hole of
    // zeroed pages (which the map counts as used), then the bitmap page.
    const auto pages = static_cast<uint32_t>(bitsPerBitmapPage(version)) - 3;
    const uint32_t bitmapPage = pages - 1;
    ASSERT_LT(created, bitmapPage);
    std::vector<uint8_t> bitmap(format.pageSize, 0);
    bitmap[0] = 0x05;
    bitmap[1] = 0x01;
    for (uint64_t bit = pages; bit < bitsPerBitmapPage(version); ++bit) {
        bitmap[4 + bit / 8] = static_cast<uint8_t>(bitmap[4 + bit / 8] | (1u << (bit % 8)));
    }
    rewritePageOne(image, version, [&](jet::DataPageEditor& page) {
        std::vector<uint8_t> row(page.row(0).bytes.size(), 0);
        row[0] = jet::kUsageMapReference;
        jet::storeU32(row, 1, bitmapPage);
        page.row(0).bytes = std::move(row);
    });
    const auto path = dir_.path() / "large.mdb";
    writeFile(path, image);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(size_t{bitmapPage} * format.pageSize));
        out.write(reinterpret_cast<const char*>(bitmap.data()),
                  static_cast<std::streamsize>(bitmap.size()));
        ASSERT_TRUE(out.good());
    }

    {
        auto db = writetest::openWritable(path);
        ASSERT_TRUE(db);
        insertCards(*db, version, 0, 12);
    }
    const auto row = globalMapRow(path, version);
    ASSERT_EQ(row.at(0), jet::kUsageMapReference);
    EXPECT_EQ(jet::loadU32(row, 1), bitmapPage);
    const uint32_t next = jet::loadU32(row, 5);
    EXPECT_GE(next, pages);
    EXPECT_LT(next, pageCountOf(path, version));
    EXPECT_GT(pageCountOf(path, version), bitsPerBitmapPage(version));
    expectReadable(path, version, 12);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, PageMapGrowthTest,
                         ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& param) {
                             return param.param == JetVersion::Jet3 ? "Jet3" : "Jet4";
                         });

}  // namespace
