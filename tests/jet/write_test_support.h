// What the write side's tests share: a scratch copy of a real Access file
// opened for writing, the rows our reader sees, what mdbtools reads, and the
// check that every index holds exactly the entries of the table's rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/database.h"
#include "jet/indexes/index_key.h"
#include "jet/indexes/index_tree.h"
#include "jet/pages/database_header.h"
#include "jet/tables/catalog.h"
#include "jet/tables/database_context.h"
#include "jet/tables/table_cursor.h"
#include "jet/tables/table_definition.h"
#include "jet/util/byte_order.h"
#include "tests/jet/raw_fixture_table.h"
#include "tests/support/fixtures.h"

namespace writetest {

// One row as the cursor gave it: the row id it reported and the values it returned for that row,
// kept together so index entries can be rebuilt against the same id.
struct Row {
    jet::RowId id;
    std::vector<jet::Value> values;
};

// Reads the whole file into memory through stream-buffer iterators. A file that cannot be opened
// yields an empty vector rather than an error, so a byte comparison against it simply differs.
inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the file for writing, with `fs` as the file system to use; the fault test passes its
// faulty one here. A failed open is only a non-fatal expectation and returns nullptr, so callers
// must check the result themselves before using it.
inline std::unique_ptr<jet::Database> openWritable(const std::filesystem::path& path,
                                                   jet::FileSystem* fs = nullptr) {
    jet::DatabaseOptions options;
    options.mode = jet::OpenMode::ReadWrite;
    options.fileSystem = fs;
    auto db = jet::Database::open(path.string(), options);
    EXPECT_TRUE(db) << db.status().message();
    return db ? std::move(*db) : nullptr;
}

// Walks the table from its first row with hasRow and moveNext, collecting each row's id and
// values. On any failing call it records the failure and returns the rows gathered so far, so a
// short result can mean the cursor stopped early.
inline std::vector<Row> readRows(jet::Database& db, const std::string& table) {
    std::vector<Row> rows;
    auto cursor = db.openTable(table);
    EXPECT_TRUE(cursor) << cursor.status().message();
    if (!cursor) return rows;
    while ((*cursor)->hasRow()) {
        auto values = (*cursor)->values();
        EXPECT_TRUE(values) << values.status().message();
        if (!values) break;
        rows.push_back({(*cursor)->rowId(), std::move(*values)});
        auto moved = (*cursor)->moveNext();
        EXPECT_TRUE(moved) << moved.message();
        if (!moved) break;
    }
    return rows;
}

// Opens a fresh read-only database for every call, so the rows come from what is on disk at that
// moment, not from any open writer. If the open fails, the result is empty.
inline std::vector<Row> readRows(const std::filesystem::path& path, const std::string& table) {
    auto db = jet::Database::open(path.string());
    EXPECT_TRUE(db) << db.status().message();
    if (!db) return {};
    return readRows(**db, table);
}

// mdbtools' CSV of a table, one string per line (header first).
inline std::vector<std::string> mdbExport(const std::filesystem::path& path,
                                          const std::string& table) {
    // Stderr is merged into the captured output, so an error from mdb-export shows up among the
    // returned lines instead of vanishing.
    std::string out =
        codectest::runCommand("mdb-export '" + path.string() + "' '" + table + "' 2>&1");
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n' and keeps only lines that end with a newline; any text after the last newline
    // is not returned.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    return lines;
}

// Every index of the table whose keys the engine builds holds exactly one
// entry per row (none for all-NULL rows of ignore-nulls indexes), in order.
inline void expectIndexesMatchRows(const std::filesystem::path& path, const std::string& table) {
    SCOPED_TRACE(path.filename().string() + " " + table);
    // The check goes below the Database layer, through a raw file, the header and a context, so
    // that the table definition's page and each index tree can be read directly.
    auto file = jet::openPosixFile(path.string(), jet::OpenMode::ReadOnly);
    ASSERT_TRUE(file) << file.status().message();
    auto header = jet::readDatabaseHeader(**file);
    ASSERT_TRUE(header) << header.status().message();
    auto context = std::make_shared<jet::DatabaseContext>(std::move(*file), *header, 64);
    auto catalog = jet::Catalog::load(*context);
    ASSERT_TRUE(catalog) << catalog.status().message();
    const jet::CatalogEntry* entry = catalog->findUserTable(table);
    ASSERT_NE(entry, nullptr);
    auto definition = jet::readTableDefinition(context->pages, *context->format, entry->tdefPage(),
                                               context->header.codePage);
    ASSERT_TRUE(definition) << definition.status().message();
    // The definition read from its page is given the catalog entry's name before a cursor is
    // opened on it.
    definition->def.name = entry->name;
    const jet::TableDef& def = definition->def;

    std::vector<std::pair<jet::RowId, std::vector<jet::Value>>> rows;
    {
        auto cursor = jet::TableCursor::open(context, *definition);
        ASSERT_TRUE(cursor) << cursor.status().message();
        while ((*cursor)->hasRow()) {
            auto values = (*cursor)->values();
            ASSERT_TRUE(values) << values.status().message();
            rows.emplace_back((*cursor)->rowId(), std::move(*values));
            auto moved = (*cursor)->moveNext();
            ASSERT_TRUE(moved) << moved.message();
        }
    }
    // The row count stored in the table definition page, at the offset the file format gives, must
    // equal the rows the cursor walked. An insert that adds a row but leaves the count alone fails
    // here even when every index is right.
    uint32_t storedCount = 0;
    {
        auto page = context->pages.page(def.tdefPage);
        ASSERT_TRUE(page);
        storedCount = jet::loadU32((*page)->bytes(), context->format->tdefRowCountOffset);
    }
    EXPECT_EQ(storedCount, rows.size()) << "row count in the table definition";

    // Indexes whose key columns the key builder does not support are skipped, so they are never
    // compared.
    for (size_t r = 0; r < definition->realIndexes.size(); ++r) {
        const jet::RealIndex& index = definition->realIndexes[r];
        if (!jet::checkIndexKeySupported(header->version, "index", index.columns, def.columns)) {
            continue;
        }
        std::vector<jet::IndexEntry> expected;
        for (const auto& [id, values] : rows) {
            if ((index.flags & 0x02) != 0 &&
                jet::isAllNullKey(index.columns, def.columns, values)) {
                continue;
            }
            // Keys are built with the same builder and version the engine uses, so any difference
            // comes from what was stored, not from how the key was computed.
            auto key =
                jet::buildIndexKey(header->version, "index", index.columns, def.columns, values);
            ASSERT_TRUE(key) << key.status().message();
            expected.push_back({std::move(*key), id, 0});
        }
        // Sorting with the engine's entry comparison puts the expected list in tree order, so the
        // equality below checks order as well as content.
        std::sort(expected.begin(), expected.end(),
                  [](const auto& a, const auto& b) { return jet::compareIndexEntries(a, b) < 0; });
        // The page fetched last is held in `keep` so the returned span stays valid after the
        // lambda returns. Each call replaces it, so only the span from the most recent fetch is
        // backed by a held page.
        jet::PageFetcher fetch = [&](uint32_t n) -> jet::Result<std::span<const uint8_t>> {
            JET_ASSIGN(jet::PageRef page, context->pages.page(n));
            static thread_local jet::PageRef keep;
            keep = page;
            return keep->bytes();
        };
        jet::IndexTree tree{header->version, index.rootPage, def.tdefPage, "index"};
        auto entries = jet::readIndexEntries(tree, fetch);
        ASSERT_TRUE(entries) << entries.status().message();
        // The sizes are compared first for a readable message; the full comparison then catches
        // wrong keys, row ids or order.
        EXPECT_EQ(entries->size(), expected.size()) << "real index " << r;
        EXPECT_TRUE(*entries == expected) << "real index " << r;
    }
}

// The keys a referencing row of `table` may hold, for each relationship that
// binds it: the referenced rows' keys, with the referencing columns to put
// them in.
struct ReferencedKeys {
    std::vector<std::string> columns;
    std::vector<std::vector<jet::Value>> keys;
};

// Only enforced relationships in which `table` is the referencing side count, with names compared
// by namesMatch. For each one, every row of the referenced table is read and its referenced
// columns are collected in the order of the column pairs.
inline std::vector<ReferencedKeys> referencedKeys(jet::Database& db, const std::string& table) {
    std::vector<ReferencedKeys> result;
    auto relationships = db.relationships();
    EXPECT_TRUE(relationships) << relationships.status().message();
    if (!relationships) return result;
    for (const auto& relationship : *relationships) {
        if (!relationship.isEnforced() || !jet::namesMatch(relationship.referencingTable, table)) {
            continue;
        }
        auto def = db.tableDef(relationship.referencedTable);
        EXPECT_TRUE(def) << def.status().message();
        if (!def) continue;
        ReferencedKeys entry;
        std::vector<size_t> places;
        for (const auto& pair : relationship.columns) {
            entry.columns.push_back(pair.referencing);
            // The place is the column's offset within the definition's columns. It is used as an
            // index into the row values, so it relies on readRows returning values in that same
            // column order.
            places.push_back(
                static_cast<size_t>(def->findColumn(pair.referenced) - def->columns.data()));
        }
        for (const auto& row : readRows(db, relationship.referencedTable)) {
            std::vector<jet::Value> key;
            for (size_t place : places) key.push_back(row.values[place]);
            entry.keys.push_back(std::move(key));
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// `values` with the referencing columns set to the `pick`th referenced key
// (Null when there is none), so that a change keeps the relationships.
inline jet::ColumnValues withReferencedKeys(const std::vector<ReferencedKeys>& referenced,
                                            jet::ColumnValues values, size_t pick) {
    // For each relationship column, key number pick modulo the key count is used: with 3 keys and
    // pick 7, key 1 is chosen. Every given value whose name matches is overwritten, and a missing
    // column is appended. When two relationships share a column, the later one wins.
    for (const auto& entry : referenced) {
        for (size_t i = 0; i < entry.columns.size(); ++i) {
            jet::Value value = entry.keys.empty() ? jet::Value{jet::Null{}}
                                                  : entry.keys[pick % entry.keys.size()][i];
            bool set = false;
            for (auto& [name, given] : values) {
                if (jet::namesMatch(name, entry.columns[i])) {
                    given = value;
                    set = true;
                }
            }
            if (!set) values.emplace_back(entry.columns[i], value);
        }
    }
    return values;
}

}  // namespace writetest
