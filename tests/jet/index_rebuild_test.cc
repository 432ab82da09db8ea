// The proof that index keys are built as Access builds them: for every index
// of every table (system tables included) of every real Access file, the
// entries computed from the table's rows, read through the engine's cursor,
// equal the entries walked from the index's tree, byte for byte, in the same
// order and with nothing missing or extra. Indexes whose keys the engine
// refuses to build are listed below with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/file.h"
#include "jet/indexes/index_key.h"
#include "jet/indexes/index_tree.h"
#include "jet/pages/database_header.h"
#include "jet/tables/database_context.h"
#include "jet/tables/table_cursor.h"
#include "jet/tables/table_definition.h"
#include "tests/support/fixtures.h"

namespace {

using jet::IndexEntry;
using jet::Status;

// An index the engine does not rebuild, and why.
struct KnownException {
    // Each of the three names must match exactly: the fixture's file name, the catalog name of the
    // table, and the name realIndexName builds (for example "PK/Id" when one real index serves two
    // logical ones). The reason is only printed when a listed index rebuilds after all.
    const char* fixture;
    const char* table;
    const char* index;
    const char* reason;
};

// None left: every index of these files rebuilds. The keys the engine refuses
// (Jet 4 descending text, Numeric and Memo columns, other sort orders, NUL or
// a 'ß' before an accented letter in Jet 3 text) occur in none of them.
const std::vector<KnownException> kKnownExceptions = {};

// The name is both the file opened under the fixture directory and, cut at its first '.', the
// test's name.
struct FixtureCase {
    const char* name;
    // Refused indexes add nothing to the total compared at the end of the test.
    size_t entries;  // entries of all its indexes: a walk that finds nothing cannot pass
};

// Each file becomes its own test through the name generator at the bottom, so "adox_jet4.mdb" runs
// as "adoxUjet4".
const std::vector<FixtureCase> kFixtures = {
    {"testIndexCodesV1997.mdb", 3429},
    {"testUnicodeCompV2003.mdb", 272},
    {"indexTestV1997.mdb", 209},
    {"indexTestV2000.mdb", 249},
    {"compIndexTestV1997.mdb", 609},
    {"compIndexTestV2000.mdb", 599},
    {"testIndexPropertiesV2000.mdb", 206},
    {"fixedTextTestV2000.mdb", 109},
    {"testV1997.mdb", 116},
    {"testV2000.mdb", 116},
    {"test2V1997.mdb", 155},
    {"test2V2000.mdb", 87},
    {"bigIndexTestV2000.mdb", 96},
    {"indexCursorTestV2000.mdb", 105},
    {"delColTestV1997.mdb", 101},
    {"delColTestV2000.mdb", 100},
    {"delTestV1997.mdb", 97},
    {"delTestV2000.mdb", 102},
    {"delTestV2003.mdb", 228},
    {"overflowTestV1997.mdb", 97},
    {"overflowTestV2000.mdb", 99},
    {"queryTestV1997.mdb", 242},
    {"fixedNumericTestV2000.mdb", 106},
    {"adox_jet4.mdb", 32},
    {"empty.mdb", 91},
    {"empty2003.mdb", 217},
    {"emptyJet4.mdb", 32},
};

// A linear scan over the list. With the list empty, it returns nullptr for every index, so every
// index must rebuild.
const KnownException* knownException(const std::string& fixture, const std::string& table,
                                     const std::string& index) {
    for (const KnownException& e : kKnownExceptions) {
        if (fixture == e.fixture && table == e.table && index == e.index) return &e;
    }
    return nullptr;
}

// Two lowercase hex digits and a space per byte, then the last space is dropped, so {0x7F, 0x01}
// gives "7f 01" and an empty span gives "". The buffer of 4 holds "xx " and snprintf's NUL.
std::string hexOf(std::span<const uint8_t> bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The key and the row's page and slot go into one string, so a single comparison checks both and a
// mismatch prints both in readable form. childPage is not part of it.
std::string describe(const IndexEntry& e) {
    return hexOf(e.key) + " -> page " + std::to_string(e.row.page) + " row " +
           std::to_string(e.row.slot);
}

class Fixture {
  public:
    // If the file or its header fails to open, the failure is recorded and context_ stays null, so
    // isOpen() is false. Every other method dereferences context_, so callers must check isOpen()
    // first.
    explicit Fixture(const std::string& name) {
        auto file =
            jet::openPosixFile(testsupport::fixturePath(name).string(), jet::OpenMode::ReadOnly);
        EXPECT_TRUE(file.isOk()) << file.status().message();
        if (!file) return;
        auto header = jet::readDatabaseHeader(**file);
        EXPECT_TRUE(header.isOk()) << header.status().message();
        if (!header) return;
        // The header is read first because the context is built from it.
        context_ = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 64);
    }

    bool isOpen() const { return context_ != nullptr; }
    jet::JetVersion version() const { return context_->header.version; }

    // Each call reads the definition from the pages again, decoding text with the database's code
    // page.
    jet::Result<jet::TableDefinition> definition(uint32_t tdefPage) {
        return jet::readTableDefinition(context_->pages, *context_->format, tdefPage,
                                        context_->header.codePage);
    }

    // The definition is taken by value and moved into the cursor, so callers that still need parts
    // of it must copy them first.
    jet::Result<std::unique_ptr<jet::TableCursor>> cursor(jet::TableDefinition table) {
        return jet::TableCursor::open(context_, std::move(table));
    }

    // Every table of the catalog, system tables too: MSysObjects rows of type 1.
    std::map<std::string, uint32_t> tables() {
        std::map<std::string, uint32_t> result;
        // The catalog is read as an ordinary table whose definition sits on page 2.
        auto catalog = definition(2);
        EXPECT_TRUE(catalog.isOk()) << catalog.status().message();
        if (!catalog) return result;
        auto rows = cursor(std::move(*catalog));
        EXPECT_TRUE(rows.isOk()) << rows.status().message();
        if (!rows) return result;
        for (auto& c = *rows; c->hasRow();) {
            auto type = c->value("Type");
            auto id = c->value("Id");
            auto name = c->value("Name");
            EXPECT_TRUE(type.isOk() && id.isOk() && name.isOk());
            if (!type || !id || !name) break;
            // get_if skips rows whose Type or Id does not hold the expected integer type (a NULL
            // Id, for instance) instead of failing on them.
            const auto* typeValue = std::get_if<int16_t>(&*type);
            const auto* idValue = std::get_if<int32_t>(&*id);
            if (typeValue && *typeValue == 1 && idValue) {
                // Only the low 24 bits of Id are kept as the definition page, so an Id of
                // 0x0A000041 gives page 0x41. std::map orders tables by name, and a repeated name
                // keeps its last row.
                result[std::get<std::string>(*name)] = static_cast<uint32_t>(*idValue) & 0x00FFFFFF;
            }
            if (Status moved = c->moveNext(); !moved) {
                ADD_FAILURE() << moved.message();
                break;
            }
        }
        return result;
    }

    // Each fetch replaces held_, so the span it returns stays valid only until the next fetch. The
    // Fixture must outlive the returned function, because it captures this.
    jet::PageFetcher fetcher() {
        return [this](uint32_t n) -> jet::Result<std::span<const uint8_t>> {
            // held_ keeps the page referenced so that the span returned below points into live
            // bytes.
            JET_ASSIGN(held_, context_->pages.page(n));
            return held_->bytes();
        };
    }

  private:
    std::shared_ptr<jet::DatabaseContext> context_;
    jet::PageRef held_;
};

// The names of the logical indexes a real index serves.
std::string realIndexName(const jet::TableDef& def, size_t realNumber) {
    // Joins, with "/", the names of every logical index whose realNumber matches. If no logical
    // index points at this real index, it falls back to "#" and the number, for example "#3".
    std::string name;
    for (const jet::Index& index : def.indexes) {
        if (index.realNumber != realNumber) continue;
        if (!name.empty()) name += "/";
        name += index.name;
    }
    return name.empty() ? "#" + std::to_string(realNumber) : name;
}

struct RebuildCount {
    size_t indexes = 0;
    size_t entries = 0;
    std::set<std::string> refused;
};

class IndexRebuild : public testing::TestWithParam<FixtureCase> {};

TEST_P(IndexRebuild, EveryEntryComesBackFromItsRow) {
    const std::string fixtureName = GetParam().name;
    Fixture fixture(fixtureName);
    ASSERT_TRUE(fixture.isOpen());
    RebuildCount count;
    for (const auto& [tableName, tdefPage] : fixture.tables()) {
        SCOPED_TRACE("table " + tableName);
        auto table = fixture.definition(tdefPage);
        ASSERT_TRUE(table.isOk()) << table.status().message();
        // Both are copied here because the table is moved into the cursor a few lines below.
        const jet::TableDef def = table->def;
        const std::vector<jet::RealIndex> realIndexes = table->realIndexes;

        // Each row's values and position, read once through the cursor.
        std::vector<std::pair<jet::RowId, std::vector<jet::Value>>> rows;
        auto cursor = fixture.cursor(std::move(*table));
        ASSERT_TRUE(cursor.isOk()) << cursor.status().message();
        // Rows are read once, up front, so every index of the table is rebuilt from the same
        // values and row positions.
        for (auto& c = *cursor; c->hasRow();) {
            auto values = c->values();
            ASSERT_TRUE(values.isOk()) << values.status().message();
            rows.emplace_back(c->rowId(), std::move(*values));
            Status moved = c->moveNext();
            ASSERT_TRUE(moved.isOk()) << moved.message();
        }

        // An index's place in realIndexes is taken as its real number, which is how logical
        // indexes refer to it.
        for (size_t r = 0; r < realIndexes.size(); ++r) {
            const jet::RealIndex& real = realIndexes[r];
            const std::string indexName = realIndexName(def, r);
            SCOPED_TRACE("index " + indexName);
            const KnownException* known = knownException(fixtureName, tableName, indexName);

            std::vector<IndexEntry> expected;
            Status refusal;
            for (const auto& [rowId, values] : rows) {
                if ((real.flags & 0x02) && jet::isAllNullKey(real.columns, def.columns, values)) {
                    continue;  // ignore-nulls: no entry for an all-NULL key
                }
                auto key = jet::buildIndexKey(fixture.version(), indexName, real.columns,
                                              def.columns, values);
                // The first key the engine refuses ends the rebuild of this index, and the whole
                // index counts as refused.
                if (!key) {
                    refusal = key.status();
                    break;
                }
                // A childPage of 0 marks a leaf entry; describe ignores it anyway.
                expected.push_back({std::move(*key), rowId, 0});
            }
            // This covers both directions. An unlisted refusal fails the first check, and a listed
            // index that rebuilt fails the second. Either way the index is skipped and not
            // counted.
            if (!refusal.isOk() || known) {
                EXPECT_TRUE(known) << "refused: " << refusal.message();
                EXPECT_FALSE(refusal.isOk())
                    << "listed as an exception but rebuilt: " << (known ? known->reason : "");
                count.refused.insert(tableName + "." + indexName);
                continue;
            }
            // Rows arrive in cursor order, while the tree holds entries in key order. Sorting with
            // the engine's own comparison lets them be compared position by position.
            std::sort(expected.begin(), expected.end(),
                      [](const IndexEntry& a, const IndexEntry& b) {
                          return jet::compareIndexEntries(a, b) < 0;
                      });

            // The tree carries the table's definition page so that the walk can reject pages that
            // belong to another table.
            jet::IndexTree tree{fixture.version(), real.rootPage, tdefPage, indexName};
            auto actual = jet::readIndexEntries(tree, fixture.fetcher());
            ASSERT_TRUE(actual.isOk()) << actual.status().message();
            // The size is checked first, so the loop below cannot index past the end of actual.
            // Each ASSERT stops the test at the first mismatch.
            ASSERT_EQ(actual->size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(describe((*actual)[i]), describe(expected[i])) << "entry " << i;
            }
            ++count.indexes;
            count.entries += expected.size();
        }
    }
    // This compares the sum over all rebuilt indexes of all tables with the count listed for the
    // file. A file whose walk finds nothing therefore fails here even if every comparison passed.
    EXPECT_EQ(count.entries, GetParam().entries);
    RecordProperty("indexes", static_cast<int>(count.indexes));
    RecordProperty("entries", static_cast<int>(count.entries));
    std::cout << fixtureName << ": " << count.indexes << " indexes, " << count.entries
              << " entries rebuilt byte for byte";
    for (const auto& name : count.refused) std::cout << "; refused " << name;
    std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(RealFiles, IndexRebuild, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<FixtureCase>& testInfo) {
                             std::string name = testInfo.param.name;
                             // Everything from the first '.' is cut off, and underscores are
                             // replaced, so "adox_jet4.mdb" gives "adoxUjet4".
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '_', 'U');
                             return name;
                         });

}  // namespace
