// The whole-file integrity check: silent (but for notes) on every real Access
// file, and on copies damaged in memory it reports each fault where it lies.
// Whatever the damage, the check ends with a report or a clean error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/file.h"
#include "jet/indexes/index_page.h"
#include "jet/pages/data_page.h"
#include "jet/pages/database_header.h"
#include "jet/tables/database_context.h"
#include "jet/tables/long_value.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/table_rows.h"
#include "jet/util/byte_order.h"
#include "tests/jet/engine_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using jet::IssueArea;
using jet::RowId;

// Each fixture is read once: the sweep copies it many times.
const std::vector<uint8_t>& fixtureBytes(const std::string& name) {
    // A function-local static map reads each fixture only once for the whole run. try_emplace
    // first adds an empty vector for a new name, and only then is the file read into it. Map nodes
    // do not move, so the returned reference stays valid across later calls. Callers copy the
    // bytes before changing them.
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto [it, inserted] = cache.try_emplace(name);
    if (inserted) it->second = testsupport::readFixture(name);
    return it->second;
}

// Checks bytes held in memory instead of a file on disk. The bytes are taken by value and moved
// into the memory file, and the name goes with them so that an error can cite it, as the junk-file
// test expects.
jet::Result<jet::IntegrityReport> check(const std::string& name, std::vector<uint8_t> bytes) {
    return jet::checkDatabaseFile(jet::makeMemoryFile(name, std::move(bytes)));
}

// Lists every issue, faults and notes alike, one per line with its severity. The result feeds
// failure messages and the printed per-file summary.
std::string listing(const jet::IntegrityReport& report) {
    std::string text;
    for (const auto& issue : report.issues()) {
        text += issue.severity == jet::IssueSeverity::Fault ? "  fault: " : "  note: ";
        text += issue.text + "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Real files

// What Access leaves in sound files, as the check words it: a piece at the
// start of the note and one further on.
struct Quirk {
    const char* starts;
    const char* contains;
};
// An entry matches a note when the note begins with `starts` and contains `contains` anywhere. An
// empty `starts` matches every note, so those entries rest on `contains` alone.
const Quirk kAccessQuirks[] = {
    // Released pages keep their old bytes; only the global map says they are free.
    {"", " free page(s) keep the contents they had before they were released"},
    // The real-index counter in a definition is a loose statistic.
    {"", " index(es) keep an entry count in their table's definition that differs"},
    // Five Jet 4 system tables in Access's own files are 3-8 rows off.
    {"table \"MSys", "(Access keeps system tables' counts loosely)"},
    // LVAL pages of old values and pages of dropped objects, never released.
    {"page(s) ", "are marked in use by the global usage map but nothing owns them"},
};

// Only notes are held against this list; a fault makes the report unsound whatever its text.
bool isAccessQuirk(const std::string& text) {
    return std::any_of(std::begin(kAccessQuirks), std::end(kAccessQuirks), [&](const Quirk& q) {
        return text.starts_with(q.starts) && text.find(q.contains) != std::string::npos;
    });
}

// Lists every .mdb beside the fixture path, sorted by file name, so the run's order and printed
// output do not depend on the order the directory yields.
std::vector<std::string> allFixtures() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::fixturePath("").parent_path())) {
        if (entry.path().extension() == ".mdb") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IntegrityCheck, EveryRealFileIsSoundWithOnlyAccessQuirksAsNotes) {
    const auto names = allFixtures();
    // A floor on the fixture count keeps a missing or empty fixture directory from passing with
    // nothing checked.
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto report = jet::checkDatabaseFile(testsupport::fixturePath(name).string());
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_TRUE(report->isSound()) << listing(*report);
        // Notes never make a report unsound, so each note is matched against the known quirks
        // here.
        for (const auto& note : report->notes()) {
            EXPECT_TRUE(isAccessQuirk(note.text)) << "unexpected note: " << note.text;
        }
        // Not an empty check: every file has its catalog's rows and indexes.
        const jet::IntegrityCoverage& seen = report->coverage();
        EXPECT_GE(seen.tables, 4u);
        EXPECT_GE(seen.rows, 20u);
        EXPECT_GE(seen.indexEntries, seen.rows);
        // The per-file summary goes to stdout, showing how much of each file the check covered,
        // with any notes listed beneath.
        std::cout << name << ": " << seen.tables << " tables, " << seen.rows << " rows, "
                  << seen.longValues << " long values, " << seen.indexEntries << " index entries\n"
                  << listing(*report);
    }
}

TEST(IntegrityCheck, AccessQuirksOfTestV2000AreNotedNotFaulted) {
    // mdbtools reads 64 rows of MSysACEs, whose definition says 61; and the
    // file keeps hundreds of LVAL pages that no column's map lists.
    auto report = jet::checkDatabaseFile(testsupport::fixturePath("testV2000.mdb").string());
    ASSERT_TRUE(report) << report.status().message();
    EXPECT_TRUE(report->isSound()) << listing(*report);
    std::string notes = listing(*report);
    EXPECT_NE(notes.find("table \"MSysACEs\": its definition counts 61 rows, the table holds 64"),
              std::string::npos)
        << notes;
    // The number of LVAL pages that nothing owns appears in the note's text.
    EXPECT_NE(notes.find("663 LVAL"), std::string::npos) << notes;
}

TEST(IntegrityCheck, AFileThatIsNoDatabaseIsAnErrorNotAReport) {
    auto bytes = fixtureBytes("testV1997.mdb");
    // Sixteen bytes near the start are overwritten so the file is no longer taken for a database.
    // The check must then return an error that names the file, not a report.
    std::fill(bytes.begin() + 4, bytes.begin() + 20, uint8_t{'x'});
    auto report = check("junk.mdb", std::move(bytes));
    ASSERT_FALSE(report);
    EXPECT_NE(report.status().message().find("junk.mdb"), std::string::npos);

    // A path that does not exist is likewise an error and not a report.
    auto missing = jet::checkDatabaseFile("no-such-folder/1.mdb");
    EXPECT_FALSE(missing);
}

// A progress line needs to hear of each table in turn and of the rows on the way.
TEST(IntegrityCheck, TellsItsProgressTableByTable) {
    // The callback records every progress update in order. The loop below checks that tablesDone
    // and rows never go down and that the table total never changes.
    std::vector<jet::CheckProgress> told;
    auto report = jet::checkDatabaseFile(
        jet::makeMemoryFile("bigIndexTestV2000.mdb", fixtureBytes("bigIndexTestV2000.mdb")),
        [&told](const jet::CheckProgress& progress) { told.push_back(progress); });
    ASSERT_TRUE(report) << report.status().message();
    ASSERT_FALSE(told.empty());
    // Counts the distinct tablesDone values, starting at one for the first update, since each
    // change means one more table reached. Example: values 0, 0, 1, 1, 2 give three, which must
    // equal the number of tables the report covered.
    size_t tables = 1;
    for (size_t i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].tablesDone, told[i - 1].tablesDone);
        if (told[i].tablesDone != told[i - 1].tablesDone) ++tables;
        EXPECT_GE(told[i].rows, told[i - 1].rows);
        EXPECT_EQ(told[i].tables, told[0].tables);
    }
    EXPECT_EQ(tables, report->coverage().tables);
    // The last update comes before the final table is finished, so its tablesDone stays below the
    // total. Its row count cannot exceed the rows in the finished report.
    EXPECT_LT(told.back().tablesDone, told.back().tables);
    EXPECT_LE(told.back().rows, report->coverage().rows);
}

// ---------------------------------------------------------------------------
// Damaged copies

// A fixture's bytes to damage, with the engine reading the undamaged
// original to find where things are.
class Surgery {
  public:
    // bytes_ is a private copy of the cached fixture, and the damage writes into it. context_ is
    // opened on the fixture itself and never sees those writes. So table(), catalog() and rows()
    // describe the undamaged file, while page(), rowBytes(), slotEntry() and indexPage() read the
    // copy, including any damage already made.
    explicit Surgery(const std::string& fixture)
        : bytes_(fixtureBytes(fixture)), context_(enginetest::openContext(fixture)) {}

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    jet::DatabaseContext& original() { return *context_; }
    uint32_t pageSize() const { return context_->format->pageSize; }
    bool isJet3() const { return context_->format->version == jet::JetVersion::Jet3; }

    std::span<uint8_t> page(uint32_t number) {
        // Page n starts at n times the page size. Example: page 31 of a file with 2048-byte pages
        // starts at 63488, which is 0xF800.
        return std::span<uint8_t>(bytes_).subspan(size_t{number} * pageSize(), pageSize());
    }

    jet::TableDefinition table(const std::string& name) {
        return enginetest::definitionOf(*context_, name);
    }

    jet::TableDefinition catalog() {
        // Page 2 holds the catalog's own definition, so it is read straight from that page instead
        // of being looked up by name. On failure the expectation records the error and an empty
        // definition comes back.
        auto definition = jet::readTableDefinition(context_->pages, *context_->format, 2,
                                                   context_->header.codePage);
        EXPECT_TRUE(definition) << definition.status().message();
        return definition ? std::move(*definition) : jet::TableDefinition{};
    }

    // The table's rows as a reader lists them (header slots), in storage order.
    std::vector<RowId> rows(const jet::TableDefinition& table) {
        std::vector<RowId> ids;
        auto rows = jet::TableRows::open(*context_, table);
        EXPECT_TRUE(rows) << rows.status().message();
        if (!rows) return ids;
        // first() and next() yield a result that holds an optional id. The loop ends at an error,
        // or at an empty optional, which marks the end of the table.
        for (auto id = rows->first(); id && *id; id = rows->next(**id)) ids.push_back(**id);
        return ids;
    }

    // Every slot of the table's data pages with its location entry.
    std::vector<std::pair<RowId, uint16_t>> slots(const jet::TableDefinition& table) {
        std::vector<std::pair<RowId, uint16_t>> found;
        // Scans every page from 2 on and keeps those whose first byte is 0x01 and whose four bytes
        // at offset 4 equal the table's definition page. It lists every slot on those pages,
        // including flagged ones such as deleted rows and overflow headers, which the reader used
        // by rows() does not hand out.
        for (uint32_t number = 2; number < bytes_.size() / pageSize(); ++number) {
            auto p = page(number);
            if (p[0] != 0x01 || jet::loadU32(p, 4) != table.def.tdefPage) continue;
            // The slot count is read at byte 8 on Jet 3 pages and byte 12 on Jet 4 pages. The
            // two-byte location entries follow it.
            const uint16_t count = jet::loadU16(p, rowCountOffset());
            for (uint16_t slot = 0; slot < count; ++slot) {
                found.push_back({RowId{number, static_cast<uint8_t>(slot)},
                                 slotEntry(RowId{number, static_cast<uint8_t>(slot)})});
            }
        }
        return found;
    }

    // The first overflow header of the table and its first ordinary row.
    std::pair<RowId, RowId> overflowHeaderAndPlainRow(const jet::TableDefinition& table) {
        std::optional<RowId> header;
        std::optional<RowId> plain;
        for (const auto& [id, entry] : slots(table)) {
            // The top two bits of a location entry are flags: 0x4000 alone marks an overflow
            // header, and no bits marks an ordinary row. The plain row must hold at least 4 bytes
            // because callers write a four-byte row pointer into it.
            if ((entry & 0xC000) == 0x4000 && !header) header = id;
            if ((entry & 0xC000) == 0 && !plain && rowBytes(id).size() >= 4) plain = id;
        }
        EXPECT_TRUE(header && plain) << "no overflow header in the table";
        return {header.value_or(RowId{}), plain.value_or(RowId{})};
    }

    void pointOverflowHeaderAtPlainRow(const jet::TableDefinition& table) {
        auto [header, plain] = overflowHeaderAndPlainRow(table);
        // A zero page means no header was found. The expectation above has already recorded that,
        // so nothing is written.
        if (header.page == 0) return;
        // The header's first four bytes are the packed id of the row it leads to. Writing the
        // plain row's id there makes the header lead to an ordinary row.
        jet::storeU32(rowBytes(header), 0, jet::RowId{plain.page, plain.slot}.toU32());
    }

    uint16_t slotEntry(RowId id) { return jet::loadU16(page(id.page), slotOffset(id.slot)); }
    void setSlotEntry(RowId id, uint16_t entry) {
        jet::storeU16(page(id.page), slotOffset(id.slot), entry);
    }

    // The bytes of a row slot (not following overflow pointers).
    std::span<uint8_t> rowBytes(RowId id) {
        auto p = page(id.page);
        // The low 13 bits of the entry give the row's start, with the flag bits masked off. A row
        // ends where the previous slot's row starts, and slot 0 runs to the end of the page.
        // Example: in a 2048-byte page, with entries 0x07F0 for slot 0 and 0x47A0 for slot 1, slot
        // 1 spans 0x07A0 to 0x07F0 and slot 0 spans 0x07F0 to 0x0800.
        const size_t start = slotEntry(id) & 0x1FFF;
        const size_t end =
            id.slot == 0 ? pageSize() : (jet::loadU16(p, slotOffset(id.slot - 1)) & 0x1FFF);
        return p.subspan(start, end - start);
    }

    // A fixed column's bytes in a row.
    std::span<uint8_t> fixedField(const jet::TableDefinition& table, RowId id,
                                  const std::string& column) {
        const jet::Column* c = table.def.findColumn(column);
        EXPECT_NE(c, nullptr) << column;
        // The fixed part of a row begins after one leading byte in Jet 3 or two in Jet 4. The
        // column sits at its fixed offset within that part and spans its declared length.
        const size_t at = (isJet3() ? size_t{1} : size_t{2}) + c->fixedOffset;
        return rowBytes(id).subspan(at, c->length);
    }

    // Pages of an index's leaves, in order, from its root.
    std::vector<uint32_t> leaves(const jet::RealIndex& index) {
        std::vector<uint32_t> out;
        // Walks down from the root; see collectLeaves for the order in which leaves come out.
        collectLeaves(index.rootPage, out);
        return out;
    }

    jet::IndexPage indexPage(uint32_t number) {
        auto parsed = jet::parseIndexPage(context_->format->version, number, page(number));
        EXPECT_TRUE(parsed) << parsed.status().message();
        return parsed ? *parsed : jet::IndexPage{};
    }

    void writeIndexPage(uint32_t number, const jet::IndexPage& content) {
        // Rebuilds the whole page from the parsed content and copies it over the old bytes. It
        // suits edits where the rebuilt entries still fit; dropLeafEntry edits the bytes in place
        // instead.
        auto built = jet::buildIndexPage(context_->format->version, content);
        ASSERT_TRUE(built) << built.status().message();
        std::copy(built->begin(), built->end(), page(number).begin());
    }

    // Removes a middle entry from the first leaf with three or more, in
    // place: the entry's stored bytes go, the later entries and their end
    // bits move down, the free space grows. (Rebuilding the page would lose
    // the prefix compression Access used and no longer fit.)
    void dropLeafEntry(const jet::RealIndex& index) {
        // The end-bit mask starts at byte 22 in Jet 3 and 27 in Jet 4, and runs up to the entries
        // area at 248 or 480. Each set bit marks an entry end as a byte position within that area.
        const size_t maskOffset = isJet3() ? 22 : 27;
        const size_t entriesOffset = isJet3() ? 248 : 480;
        for (uint32_t leaf : leaves(index)) {
            auto p = page(leaf);
            std::vector<size_t> ends;
            for (size_t bit = 0; bit < (entriesOffset - maskOffset) * 8; ++bit) {
                if (p[maskOffset + bit / 8] >> (bit % 8) & 1) ends.push_back(bit);
            }
            // Leaves with fewer than three ends are passed over, so the dropped entry has an entry
            // on each side.
            if (ends.size() < 3) continue;
            // The dropped bytes run from ends[k-1] to ends[k]. Example: ends 10, 25, 40, 60 give k
            // = 2, start 25 and length 15. Bytes 40..60 move down to 25..45, bytes 45..60 are
            // zeroed, and the rebuilt mask marks 10, 25 and 45. The free space at byte 2 grows by
            // 15.
            const size_t k = ends.size() / 2;
            const size_t start = ends[k - 1];
            const size_t length = ends[k] - start;
            auto area = p.subspan(entriesOffset);
            std::copy(area.begin() + static_cast<long>(ends[k]),
                      area.begin() + static_cast<long>(ends.back()),
                      area.begin() + static_cast<long>(start));
            std::fill(area.begin() + static_cast<long>(ends.back() - length),
                      area.begin() + static_cast<long>(ends.back()), uint8_t{0});
            // The whole mask is cleared first and every kept end is then written again, so no bit
            // from the old layout remains.
            std::fill(p.begin() + static_cast<long>(maskOffset),
                      p.begin() + static_cast<long>(entriesOffset), uint8_t{0});
            for (size_t i = 0; i < ends.size(); ++i) {
                if (i == k) continue;
                const size_t end = i < k ? ends[i] : ends[i] - length;
                p[maskOffset + end / 8] =
                    static_cast<uint8_t>(p[maskOffset + end / 8] | 1u << (end % 8));
            }
            jet::storeU16(p, 2, static_cast<uint16_t>(jet::loadU16(p, 2) + length));
            return;
        }
        // Reached only when no leaf of the index has three or more entries.
        ADD_FAILURE() << "no leaf to drop an entry from";
    }

    // Sets or clears the bit of `pageNumber` in the inline usage map stored at `map`.
    void setMapBit(jet::RowId map, uint32_t pageNumber, bool on) {
        // An inline map row begins with a zero type byte, then the four-byte first page it covers,
        // then one bit per page from byte 5. Example: with a first page of 100, page 117 is bit
        // 17, which lies in byte 5 + 2 under mask 1 << 1.
        auto row = rowBytes(RowId{map.page, map.slot});
        ASSERT_EQ(row[0], 0x00) << "an inline map";
        const uint32_t start = jet::loadU32(row, 1);
        ASSERT_GE(pageNumber, start);
        const size_t bit = pageNumber - start;
        // A page before the map's first page, or past its last bit, fails the assertions instead
        // of being written outside the row.
        ASSERT_LT(5 + bit / 8, row.size());
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        row[5 + bit / 8] = on ? static_cast<uint8_t>(row[5 + bit / 8] | mask)
                              : static_cast<uint8_t>(row[5 + bit / 8] & ~mask);
    }

    size_t rowCountOffset() const { return isJet3() ? 8 : 12; }

  private:
    // Slot s's entry lies two bytes past the count field, plus two bytes for each earlier slot.
    // Example: in Jet 4, slot 3 is at 12 + 2 + 6 = 20.
    size_t slotOffset(uint32_t slot) const { return rowCountOffset() + 2 + size_t{2} * slot; }

    // Intermediate pages recurse into each entry's child and then into the tail page, if any, so
    // leaves come out in the order the tree lists them. It reads the copy, so index pages damaged
    // before this call are walked as damaged.
    void collectLeaves(uint32_t number, std::vector<uint32_t>& out) {
        jet::IndexPage p = indexPage(number);
        if (p.kind == jet::IndexPageKind::Leaf) {
            out.push_back(number);
            return;
        }
        for (const auto& e : p.entries) collectLeaves(e.childPage, out);
        if (p.tailPage != 0) collectLeaves(p.tailPage, out);
    }

    std::vector<uint8_t> bytes_;
    std::shared_ptr<jet::DatabaseContext> context_;
};

// Which storage a long-value field must use for longValueField to choose it.
enum class Stored { OneRow, Chain, OnLvalPages };

// A memo/OLE field of the table stored as asked (after skipping `skip`
// such fields), as (row, offset of its 12-byte header in the row).
std::optional<std::pair<RowId, size_t>> longValueField(Surgery& s,
                                                       const jet::TableDefinition& table,
                                                       Stored stored, size_t skip = 0) {
    // Rows come from the undamaged reader but are split from the copy's bytes. The returned
    // offsets therefore point into the same bytes that the damage then writes.
    const jet::JetVersion version = s.isJet3() ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4;
    for (const RowId& id : s.rows(table)) {
        auto row = s.rowBytes(id);
        auto fields = jet::splitRow(version, table.def, row);
        if (!fields) continue;
        for (size_t i = 0; i < table.def.columns.size(); ++i) {
            const auto& field = (*fields)[i];
            // Only long-value columns whose field is exactly the 12-byte header are considered.
            if (!table.def.columns[i].isLongValue() || field.bytes.size() != 12) continue;
            const uint8_t flags = field.bytes[3];
            // Byte 3 of the header holds the storage flags. Both top bits clear selects Chain, and
            // 0x40 alone selects OneRow. OnLvalPages only asks that 0x80 be clear, so it also
            // takes the fields that Chain or OneRow would pick.
            const bool wanted = stored == Stored::Chain    ? (flags & 0xC0) == 0
                                : stored == Stored::OneRow ? (flags & 0xC0) == 0x40
                                                           : (flags & 0x80) == 0;
            if (!wanted) continue;
            // skip counts down past earlier matches. The post-decrement compares the old value, so
            // a skip of zero returns the first match.
            if (skip-- > 0) continue;
            // The header's offset is its distance from the row's first byte.
            return std::pair{id, static_cast<size_t>(field.bytes.data() - row.data())};
        }
    }
    return std::nullopt;
}

// One damage scenario: the fixture to copy, a label for traces, the edit to make through Surgery,
// and the area and words the resulting fault must show.
struct DamageCase {
    const char* fixture;
    const char* what;
    std::function<void(Surgery&)> damage;
    IssueArea area;
    std::vector<std::string> words;  // all in one fault of that area
};

const std::vector<DamageCase>& damageCases() {
    // Built once on first call. Each lambda runs against its own fresh Surgery, so one case's
    // damage never reaches another.
    static const std::vector<DamageCase> cases = {
        {"testV1997.mdb",
         "free space of a data page one off",
         [](Surgery& s) {
             auto p = s.page(s.rows(s.table("Table1")).front().page);
             // Adds one to the free-space count at byte 2 of the page that holds Table1's first
             // row.
             jet::storeU16(p, 2, static_cast<uint16_t>(jet::loadU16(p, 2) + 1));
         },
         IssueArea::FreeSpace,
         {"(data page of table \"Table1\")", "its free space says"}},
        {"indexTestV2000.mdb",
         "free space of a data page zero",
         [](Surgery& s) { jet::storeU16(s.page(s.rows(s.table("Table1")).front().page), 2, 0); },
         IssueArea::FreeSpace,
         {"(data page of table \"Table1\")", "says 0 bytes"}},
        {"indexTestV1997.mdb",
         "row count of a user table one too many",
         [](Surgery& s) {
             auto table = s.table("Table2");
             auto p = s.page(table.def.tdefPage);
             // Raises the four-byte count at byte 12 of Table2's definition page by one. The Jet 4
             // case below zeroes the count at byte 16 instead.
             jet::storeU32(p, 12, jet::loadU32(p, 12) + 1);
         },
         IssueArea::RowCount,
         {"table \"Table2\": its definition counts"}},
        {"indexTestV2000.mdb",
         "row count of a user table zero",
         [](Surgery& s) { jet::storeU32(s.page(s.table("Table2").def.tdefPage), 16, 0); },
         IssueArea::RowCount,
         {"table \"Table2\": its definition counts 0 rows"}},
        {"indexTestV2000.mdb",
         "indexed value changed under its entries",
         [](Surgery& s) {
             auto table = s.table("Table1");
             // The first row's otherfk1 field gets a new value while its index entries keep the
             // old key, so the key built from the row disagrees with the stored one.
             jet::storeU32(s.fixedField(table, s.rows(table).front(), "otherfk1"), 0, 0x5EED);
         },
         IssueArea::IndexEntry,
         {"index \"Table2Table1\" of table \"Table1\"", "has key", "but the row's values give"}},
        {"testV1997.mdb",
         "indexed text changed under its entries",
         [](Surgery& s) {
             auto table = s.table("Table1");
             auto row = s.rowBytes(s.rows(table).front());
             // Table1's first row holds "a" and "b"; make the B column "c".
             auto at = std::find(row.begin() + 1, row.end(), uint8_t{'b'});
             // A failed ASSERT here returns only from the lambda. The test checks HasFatalFailure
             // after running the damage.
             ASSERT_NE(at, row.end());
             *at = 'c';
         },
         IssueArea::IndexEntry,
         {"index \"B\" of table \"Table1\"", "has key"}},
        {"compIndexTestV2000.mdb",
         "entry dropped from a leaf",
         [](Surgery& s) { s.dropLeafEntry(s.table("Table1").realIndexes.front()); },
         IssueArea::IndexEntry,
         {"has no entry in index \"CD_AGENTE\" of table \"Table1\""}},
        {"compIndexTestV1997.mdb",
         "entry dropped from a leaf",
         [](Surgery& s) { s.dropLeafEntry(s.table("Table1").realIndexes.front()); },
         IssueArea::IndexEntry,
         {"has no entry in index \"CD_AGENTE\"", "(its key is 80"}},
        {"indexTestV2000.mdb",
         "row deleted, its entries left",
         [](Surgery& s) {
             const RowId first = s.rows(s.table("Table1")).front();
             // Setting both flag bits of the location entry marks the row deleted, while the index
             // entries still point at it.
             s.setSlotEntry(first, static_cast<uint16_t>(s.slotEntry(first) | 0xC000));
         },
         IssueArea::IndexEntry,
         {"of table \"Table1\": the entry for page", "points to no live row"}},
        {"indexTestV1997.mdb",
         "row deleted, its entries left",
         [](Surgery& s) {
             const RowId last = s.rows(s.table("Table3")).back();
             s.setSlotEntry(last, static_cast<uint16_t>(s.slotEntry(last) | 0xC000));
         },
         IssueArea::IndexEntry,
         {"of table \"Table3\"", "points to no live row"}},
        {"indexTestV2000.mdb",
         "unique key given to two rows",
         [](Surgery& s) {
             auto table = s.table("Table3");
             auto rows = s.rows(table);
             auto first = s.fixedField(table, rows[0], "id");
             // Row 1's id bytes are overwritten with row 0's, so two rows carry the same primary
             // key.
             std::copy(first.begin(), first.end(), s.fixedField(table, rows[1], "id").begin());
         },
         IssueArea::IndexEntry,
         {"PrimaryKey\" of table \"Table3\" is unique, but", "have the same key"}},
        {"overflowTestV2000.mdb",
         "overflow header pointed at an ordinary row",
         [](Surgery& s) { s.pointOverflowHeaderAtPlainRow(s.table("Table1")); },
         IssueArea::Overflow,
         {"table \"Table1\"", "the overflow header points to", "an ordinary row"}},
        {"queryTestV1997.mdb",
         "overflow header pointed at an ordinary row",
         [](Surgery& s) { s.pointOverflowHeaderAtPlainRow(s.catalog()); },
         IssueArea::Overflow,
         {"table \"MSysObjects\"", "the overflow header points to", "an ordinary row"}},
        {"overflowTestV2000.mdb",
         "overflow row given a second header",
         [](Surgery& s) {
             auto table = s.table("Table1");
             auto [header, plain] = s.overflowHeaderAndPlainRow(table);
             // The header's first four bytes, its row pointer, are copied into the plain row. The
             // plain row is then flagged as a header too, so two headers lead to one overflow row.
             auto target = s.rowBytes(header).first(4);
             std::copy(target.begin(), target.end(), s.rowBytes(plain).begin());
             s.setSlotEntry(plain, static_cast<uint16_t>(s.slotEntry(plain) | 0x4000));
         },
         IssueArea::Overflow,
         {"an overflow row that 2 overflow headers point to"}},
        {"indexTestV2000.mdb",
         "index page listed in a second index's map",
         [](Surgery& s) {
             auto table = s.table("Table1");
             ASSERT_GE(table.realIndexes.size(), 2u);
             // Index 0's root page is also marked in index 1's usage map, which gives that page
             // two owners.
             s.setMapBit(table.realIndexes[1].usageMap, table.realIndexes[0].rootPage, true);
         },
         IssueArea::PageOwner,
         {"is both the index page of index", "and the index page of index"}},
        {"test2V2000.mdb",
         "long-value chain looping back to its start",
         [](Surgery& s) {
             auto table = s.table("MSP_PROJECTS");
             auto field = longValueField(s, table, Stored::Chain);
             ASSERT_TRUE(field);
             auto header = s.rowBytes(field->first).subspan(field->second, 12);
             // Bytes 4 to 7 of the 12-byte header hold the packed id of the chain's first chunk.
             // That chunk's first four bytes are set to its own id, so the chain leads back to
             // where it began.
             const jet::RowId first = jet::RowId::fromU32(jet::loadU32(header, 4));
             auto chunk = s.rowBytes(RowId{first.page, first.slot});
             jet::storeU32(chunk, 0, first.toU32());
         },
         IssueArea::LongValue,
         {"table \"MSP_PROJECTS\"", "loops back to"}},
        {"test2V1997.mdb",
         "long-value chain looping back to its start",
         [](Surgery& s) {
             auto table = s.table("MSP_PROJECTS");
             auto field = longValueField(s, table, Stored::Chain);
             ASSERT_TRUE(field);
             auto header = s.rowBytes(field->first).subspan(field->second, 12);
             const jet::RowId first = jet::RowId::fromU32(jet::loadU32(header, 4));
             // The same loop built in a Jet 3 file, written in one step.
             jet::storeU32(s.rowBytes(RowId{first.page, first.slot}), 0, first.toU32());
         },
         IssueArea::LongValue,
         {"loops back to"}},
        {"test2V2000.mdb",
         "two memo values sharing one LVAL row",
         [](Surgery& s) {
             auto table = s.table("MSP_PROJECTS");
             auto a = longValueField(s, table, Stored::OnLvalPages, 0);
             auto b = longValueField(s, table, Stored::OnLvalPages, 1);
             ASSERT_TRUE(a.has_value() && b.has_value());
             const auto [rowA, atA] = a.value();
             const auto [rowB, atB] = b.value();
             auto from = s.rowBytes(rowA).subspan(atA, 12);
             // The first field's 12-byte header is copied over the second's, so both values name
             // the same LVAL row.
             std::copy(from.begin(), from.end(), s.rowBytes(rowB).subspan(atB).begin());
         },
         IssueArea::LongValue,
         {"the value shares its LVAL row"}},
        {"compIndexTestV2000.mdb",
         "leaf's link to the next leaf cut",
         [](Surgery& s) {
             const uint32_t leaf = s.leaves(s.table("Table1").realIndexes.front()).front();
             // Zeroes the four bytes at offset 16 of the first leaf. The expected fault reads this
             // field as the link to the next leaf.
             jet::storeU32(s.page(leaf), 16, 0);
         },
         IssueArea::IndexTree,
         {"the leaf links on to none, but the leaf after it is page"}},
        {"compIndexTestV1997.mdb",
         "leaf's link back pointing at itself",
         [](Surgery& s) {
             const uint32_t leaf = s.leaves(s.table("Table1").realIndexes.front())[1];
             // Stores the second leaf's own page number at offset 8, which the expected fault
             // reads as the link back. The leaf then points back at itself instead of at the first
             // leaf.
             jet::storeU32(s.page(leaf), 8, leaf);
         },
         IssueArea::IndexTree,
         {"the leaf links back to page", "but the leaf before it is page"}},
        {"compIndexTestV2000.mdb",
         "intermediate entry no longer its child's last",
         [](Surgery& s) {
             const uint32_t root = s.table("Table1").realIndexes.front().rootPage;
             // The root must be an intermediate page. Flipping the low bit of its first entry's
             // row slot makes that entry differ from the last entry of the child it covers.
             jet::IndexPage content = s.indexPage(root);
             ASSERT_EQ(content.kind, jet::IndexPageKind::Intermediate);
             content.entries.front().row.slot ^= 1;
             s.writeIndexPage(root, content);
         },
         IssueArea::IndexTree,
         {"is not that child's last entry"}},
        {"testV1997.mdb",
         "data page in use marked free in the global map",
         [](Surgery& s) {
             // Row 0 of page 1 is the global usage map. The expected text treats a set bit there
             // as marking the page free. A table's own map works the other way: the next case
             // clears a bit to drop a page from it.
             s.setMapBit(jet::RowId{1, 0}, s.rows(s.table("Table1")).front().page, true);
         },
         IssueArea::PageMap,
         {"data page of table \"Table1\", yet the global usage map marks it free"}},
        {"indexTestV2000.mdb",
         "data page dropped from its table's map",
         [](Surgery& s) {
             auto table = s.table("Table1");
             s.setMapBit(table.ownedPages, s.rows(table).front().page, false);
         },
         IssueArea::PageOwner,
         {"hold rows of table \"Table1\" but are not in its page map"}},
        {"testV1997.mdb",
         "row location table out of order",
         [](Surgery& s) {
             auto rows = s.rows(s.table("Table1"));
             ASSERT_GE(rows.size(), 2u);
             // Swapping the first two rows' location entries makes row 0 start where row 1 did, so
             // the row table is out of order.
             const uint16_t a = s.slotEntry(rows[0]);
             s.setSlotEntry(rows[0], s.slotEntry(rows[1]));
             s.setSlotEntry(rows[1], a);
         },
         IssueArea::RowTable,
         {"(data page of table \"Table1\"): row 1 starts at byte"}},
    };
    return cases;
}

bool hasFault(const jet::IntegrityReport& report, const DamageCase& c) {
    // A case is met only when a single fault of the case's area contains every one of its words.
    // Words spread over two faults do not count.
    return std::any_of(report.faults().begin(), report.faults().end(), [&](const auto& issue) {
        return issue.area == c.area &&
               std::all_of(c.words.begin(), c.words.end(), [&](const std::string& word) {
                   return issue.text.find(word) != std::string::npos;
               });
    });
}

TEST(IntegrityCheck, EveryDamageIsReportedWhereItLies) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.what);
        Surgery surgery(c.fixture);
        c.damage(surgery);
        // A fatal assertion inside the damage lambda ends only the lambda, so the test stops here
        // instead of checking a copy the damage did not finish.
        if (HasFatalFailure()) return;
        // Makes sure the edit wrote bytes that differ from the fixture's, so the fault
        // expectations below test real damage.
        ASSERT_NE(surgery.bytes(), fixtureBytes(c.fixture)) << "the damage changed nothing";
        auto report = check(c.fixture, surgery.bytes());
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_FALSE(report->isSound());
        EXPECT_TRUE(hasFault(*report, c)) << "expected a fault with every word of the case in:\n"
                                          << listing(*report);
    }
}

// Gives a text column of the table another sort order than General, whose
// keys the engine does not build.
void setSortOrder(Surgery& s, const jet::TableDefinition& table, const std::string& column,
                  uint16_t sortOrder) {
    // Column descriptors follow the real-index counters in the definition's variable part, one
    // fixed-size descriptor per column. Each descriptor is matched by column number instead of by
    // its position in def.columns, and only the sort-order field of the match is rewritten.
    const jet::Format& format = *s.original().format;
    auto tdef = s.page(table.def.tdefPage);
    const uint32_t realCount = jet::loadU32(tdef, format.tdefRealIndexCountOffset);
    const uint16_t number = table.def.findColumn(column)->number;
    for (size_t i = 0; i < table.def.columns.size(); ++i) {
        const size_t at = format.tdefVariablePartOffset + realCount * format.realIndexCounterSize +
                          i * format.columnDescriptorSize;
        if (jet::loadU16(tdef, at + format.columnNumberOffset) == number) {
            jet::storeU16(tdef, at + format.columnSortOrderOffset, sortOrder);
            return;
        }
    }
    ADD_FAILURE() << "no descriptor for column " << column;
}

TEST(IntegrityCheck, KeysTheEngineCannotBuildAreANoteWhileEntriesStillCount) {
    // Runs on one file of each version, with the same table and column expected in both.
    for (const char* fixture : {"testV1997.mdb", "testV2000.mdb"}) {
        SCOPED_TRACE(fixture);
        Surgery surgery(fixture);
        auto table = surgery.table("Table1");
        setSortOrder(surgery, table, "B", 1036);
        auto report = check(fixture, surgery.bytes());
        ASSERT_TRUE(report) << report.status().message();
        // Keys under a sort order the engine cannot build are not compared, so the file stays
        // sound and a note says those keys went unverified.
        EXPECT_TRUE(report->isSound()) << listing(*report);
        EXPECT_NE(listing(*report).find("note: index \"B\" of table \"Table1\": keys not verified"),
                  std::string::npos)
            << listing(*report);

        // Without keys, a row without its entry is still a fault.
        const jet::RealIndex* byB = nullptr;
        for (const jet::Index& index : table.def.indexes) {
            // realNumber selects the real index that backs the logical index named B.
            if (index.name == "B") byB = &table.realIndexes[index.realNumber];
        }
        ASSERT_NE(byB, nullptr);
        const uint32_t leaf = surgery.leaves(*byB).front();
        jet::IndexPage content = surgery.indexPage(leaf);
        ASSERT_FALSE(content.entries.empty());
        // Removes the last entry of the first leaf and rebuilds the leaf. Since B's keys are not
        // compared, the check must still find by counting the row that lost its entry, as the
        // expected text reports.
        content.entries.pop_back();
        surgery.writeIndexPage(leaf, content);
        report = check(fixture, surgery.bytes());
        ASSERT_TRUE(report) << report.status().message();
        EXPECT_NE(listing(*report).find("has 0 entries in index \"B\" of table \"Table1\""),
                  std::string::npos)
            << listing(*report);
    }
}

// ---------------------------------------------------------------------------
// No crash on any damage

struct Edit {
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Named raw edits for a fixture copy. The offsets are fixed positions in the two files, as
// described in the comment that follows.
struct HostilePatch {
    const char* fixture;
    const char* what;
    std::vector<Edit> edits;
};

// Offsets in testV1997.mdb (Jet 3): catalog definition on page 2 (0x1000),
// Table1's definition on page 29 (0xE800), its rows on page 31 (0xF800).
// In test2V2000.mdb (Jet 4): MSP_PROJECTS' definition on pages 15 and 19,
// its row on page 60 at 0xEA0, a chained long value on page 53.
const HostilePatch kHostilePatches[] = {
    {"testV1997.mdb",
     "catalog with 2^32-1 indexes",
     {{0x1000 + 27, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x1000 + 31, {0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"testV1997.mdb",
     "page map of Table1 on a page past the end",
     {{0xE800 + 35, {0, 0xFF, 0xFF, 0xFF}}}},
    {"testV1997.mdb",
     "overflow row that points at itself",
     {{0xF800 + 10, {0xD8, 0x47}}, {0xFFD8, {0x00, 0x1F, 0x00, 0x00}}}},
    {"testV1997.mdb", "global page map turned into a reference map", {{0x800 + 0x77B, {0x01}}}},
    {"testV1997.mdb", "data page claiming 65535 rows", {{0xF800 + 8, {0xFF, 0xFF}}}},
    {"test2V2000.mdb",
     "two definition pages continuing on each other",
     {{0x13000 + 4, {0x0F, 0, 0, 0}}, {0xF000 + 8, {0x20, 0x4E, 0, 0}}}},
    {"test2V2000.mdb", "row with 65535 variable slots", {{0x3CFF4, {0xFF, 0xFF}}}},
    {"test2V2000.mdb", "row with 65535 columns", {{0x3CEA0, {0xFF, 0xFF}}}},
    {"test2V2000.mdb", "long-value chain that points at itself", {{0x35014, {0x00, 0x35, 0, 0}}}},
};

TEST(IntegrityCheck, HostilePatchesAreFaultsOrCleanErrors) {
    for (const HostilePatch& patch : kHostilePatches) {
        SCOPED_TRACE(std::string(patch.fixture) + ": " + patch.what);
        auto bytes = fixtureBytes(patch.fixture);
        for (const Edit& edit : patch.edits) {
            // Every edit must lie inside the file, so a wrong offset fails the test instead of
            // writing past the buffer.
            ASSERT_LE(edit.offset + edit.bytes.size(), bytes.size());
            std::copy(edit.bytes.begin(), edit.bytes.end(),
                      bytes.begin() + static_cast<long>(edit.offset));
        }
        auto report = check(patch.fixture, std::move(bytes));
        // Either outcome passes: a report must find something wrong, and an error must carry a
        // message. Beyond that, the check only has to return.
        if (report) {
            EXPECT_FALSE(report->isSound());
        } else {
            EXPECT_FALSE(report.status().message().empty());
        }
    }
}

// The page size is listed for each file and used to find each page's bytes in the damaged copies.
struct SweepFixture {
    const char* name;
    uint32_t pageSize;
};

// Between them: both versions, a two-level index, overflow rows, long
// values on one LVAL row and in chains.
const SweepFixture kSweep[] = {
    {"testV1997.mdb", 2048},
    {"compIndexTestV2000.mdb", 4096},
    {"overflowTestV2000.mdb", 4096},
};

// Byte positions worth hitting on every page: the header fields of each
// kind of page (types, free space, owners, counts, links, row tables and
// index bitmasks start there) and a stride through the rest.
constexpr size_t kHeaderFields[] = {20, 24, 26, 28, 32, 40, 45, 47, 51, 55, 59, 63};

// Offsets 0 to 15, then the header fields, then every 1021 bytes from 64, then the last byte.
// Example: a 2048-byte page gives 16 + 12 offsets plus 64, 1085 and 2047, 31 in all. A 4096-byte
// page adds 2106 and 3127, for 33.
std::vector<size_t> sweepOffsets(uint32_t pageSize) {
    std::vector<size_t> offsets;
    for (size_t at = 0; at < 16; ++at) offsets.push_back(at);
    offsets.insert(offsets.end(), std::begin(kHeaderFields), std::end(kHeaderFields));
    for (size_t at = 64; at < pageSize; at += 1021) offsets.push_back(at);
    offsets.push_back(pageSize - 1);
    return offsets;
}

TEST(IntegrityCheck, DamageAnywhereGivesAReportOrACleanError) {
    size_t runs = 0;
    size_t faulted = 0;
    for (const SweepFixture& fixture : kSweep) {
        SCOPED_TRACE(fixture.name);
        const auto& original = fixtureBytes(fixture.name);
        const uint32_t pages = static_cast<uint32_t>(original.size() / fixture.pageSize);
        // Page 0 is never damaged here. Every other page gets two whole-page fills and one
        // single-byte flip per sweep offset, each built from a fresh copy so that damages never
        // combine.
        for (uint32_t page = 1; page < pages; ++page) {
            const size_t base = size_t{page} * fixture.pageSize;
            std::vector<std::vector<uint8_t>> variants;
            for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
                auto bytes = original;
                std::fill_n(bytes.begin() + static_cast<long>(base), fixture.pageSize, fill);
                variants.push_back(std::move(bytes));
            }
            for (size_t at : sweepOffsets(fixture.pageSize)) {
                auto bytes = original;
                // The flip value changes with the offset and is truncated to a byte, so different
                // positions get different bit patterns.
                bytes[base + at] ^= static_cast<uint8_t>(0x5A + at);
                variants.push_back(std::move(bytes));
            }
            for (auto& bytes : variants) {
                auto report = check(fixture.name, std::move(bytes));
                ++runs;
                // An error must carry a message, and a report with faults must give each fault
                // some text.
                if (!report) {
                    EXPECT_FALSE(report.status().message().empty());
                } else if (!report->isSound()) {
                    ++faulted;
                    for (const auto& issue : report->faults()) EXPECT_FALSE(issue.text.empty());
                }
            }
        }
    }
    // Most damage is seen; flips in unused bytes and data values are not faults.
    std::cout << runs << " damaged copies checked, " << faulted << " with faults\n";
    // Requires faulted to exceed runs / 4, using integer division. Example: with 1000 runs, at
    // least 251 copies must have faults.
    EXPECT_GT(faulted, runs / 4);
}

}  // namespace
