// Damage below the table definition: a row table pointing outside its page,
// a page claiming more rows than fit, an overflow pointer or a page map
// leading beyond the file, long values on pages that are no LVAL pages. Each
// comes back as Corruption naming the file, the table and the place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/pages/format.h"
#include "jet/util/byte_order.h"
#include "tests/jet/engine_fixture.h"

namespace {

struct Located {
    uint32_t pageSize;
    jet::RowId firstRow;    // the table's first row
    size_t rowTableOffset;  // of data pages
    size_t rowCountOffset;  // of data pages
    jet::RowId ownedMap;    // the table's page map row
};

Located locate(const std::string& fixture, const std::string& table) {
    auto context = enginetest::openContext(fixture);
    Located where{};
    if (!context) return where;
    where.pageSize = context->format->pageSize;
    where.rowTableOffset = context->format->dataRowTableOffset;
    where.rowCountOffset = context->format->dataRowCountOffset;
    auto definition = enginetest::definitionOf(*context, table);
    where.ownedMap = definition.ownedPages;
    auto db = jet::Database::open(testsupport::fixturePath(fixture).string());
    EXPECT_TRUE(db);
    auto cursor = (*db)->openTable(table);
    EXPECT_TRUE(cursor);
    where.firstRow = (*cursor)->rowId();
    return where;
}

// Opens the patched bytes and reads every value of every row of `table`;
// returns the first error.
jet::Status readEverything(std::vector<uint8_t> bytes, const std::string& table) {
    auto db = jet::Database::open(jet::makeMemoryFile("cards.mdb", std::move(bytes)));
    if (!db) return db.status();
    auto cursor = (*db)->openTable(table);
    if (!cursor) return cursor.status();
    while ((*cursor)->hasRow()) {
        auto values = (*cursor)->values();
        if (!values) return values.status();
        JET_TRY((*cursor)->moveNext());
    }
    JET_TRY((*cursor)->moveLast());
    return jet::Status::ok();
}

struct Damage {
    const char* name;
    void (*patch)(std::vector<uint8_t>& bytes, const Located& at);
    const char* message;
};

size_t pageStart(const Located& at, uint32_t page) {
    return size_t{page} * at.pageSize;
}

const Damage kDamages[] = {
    {"row outside its page",
     [](auto& b, const Located& at) {
         jet::storeU16(b, pageStart(at, at.firstRow.page) + at.rowTableOffset, 0x1FFF);
     },
     "outside the page's row area"},
    {"more rows than a page holds",
     [](auto& b, const Located& at) {
         jet::storeU16(b, pageStart(at, at.firstRow.page) + at.rowCountOffset, 0x7FFF);
     },
     "more than a page can hold"},
    {"page map beyond the file",
     [](auto& b, const Located& at) {
         // The map row's start page field (inline map: byte 0 type, bytes 1-4 start).
         size_t page = pageStart(at, at.ownedMap.page);
         uint16_t entry = jet::loadU16(b, page + at.rowTableOffset + 2 * size_t{at.ownedMap.slot});
         jet::storeU32(b, page + (entry & jet::kRowOffsetMask) + 1, 0x00FFFF00);
     },
     "beyond the end of the file"},
    {"long values on no LVAL page",
     [](auto& b, const Located& at) {
         for (size_t page = 0; page + at.pageSize <= b.size(); page += at.pageSize) {
             if (b[page] == 0x01 && b[page + 4] == 'L' && b[page + 5] == 'V' &&
                 b[page + 7] == 'L') {
                 b[page + 7] = 'X';
             }
         }
     },
     "not a long-value (LVAL) page"},
};

TEST(DamagedRows, AreReportedAsCorruptionWithTheirPlace) {
    for (const char* fixture : {"test2V1997.mdb", "test2V2000.mdb"}) {
        const Located at = locate(fixture, "MSP_PROJECTS");
        ASSERT_NE(at.pageSize, 0u);
        const auto original = testsupport::readFixture(fixture);
        ASSERT_TRUE(readEverything(original, "MSP_PROJECTS"));
        for (const auto& damage : kDamages) {
            SCOPED_TRACE(std::string(fixture) + ": " + damage.name);
            auto bytes = original;
            damage.patch(bytes, at);
            jet::Status status = readEverything(std::move(bytes), "MSP_PROJECTS");
            ASSERT_FALSE(status);
            EXPECT_EQ(status.code(), jet::Status::Code::Corruption);
            EXPECT_EQ(status.message().rfind("cards.mdb: table \"MSP_PROJECTS\": ", 0), 0u)
                << status.message();
            EXPECT_NE(status.message().find(damage.message), std::string::npos) << status.message();
        }
    }
}

TEST(DamagedRows, OverflowPointerBeyondTheFile) {
    // Row 3 of this table lives on another page; its header row holds the pointer.
    auto original = testsupport::readFixture("overflowTestV2000.mdb");
    auto context = enginetest::openContext("overflowTestV2000.mdb");
    ASSERT_TRUE(context);
    auto db = jet::Database::open(testsupport::fixturePath("overflowTestV2000.mdb").string());
    ASSERT_TRUE(db);
    auto cursor = (*db)->openTable("Table1");
    ASSERT_TRUE(cursor);
    ASSERT_TRUE((*cursor)->moveNext());
    ASSERT_TRUE((*cursor)->moveNext());
    const jet::RowId header = (*cursor)->rowId();
    const size_t page = size_t{header.page} * 4096;
    uint16_t entry = jet::loadU16(original, page + 14 + 2 * size_t{header.slot});
    ASSERT_EQ(entry & 0xC000, jet::kRowOverflowHeader);
    jet::storeU32(original, page + (entry & jet::kRowOffsetMask), 0xFFFFFF00);

    jet::Status status = readEverything(std::move(original), "Table1");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.code(), jet::Status::Code::Corruption);
    EXPECT_NE(status.message().find("table \"Table1\""), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("beyond the end of the file"), std::string::npos)
        << status.message();
}

}  // namespace
