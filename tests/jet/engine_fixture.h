// Opens a real Access file below the Database interface, for tests of the
// engine's inner parts (page maps, table definitions, row lists).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jet/pages/database_header.h"
#include "jet/tables/catalog.h"
#include "jet/tables/database_context.h"
#include "jet/tables/table_definition.h"
#include "tests/support/fixtures.h"

namespace enginetest {

inline std::shared_ptr<jet::DatabaseContext> openContext(const std::string& fixture,
                                                         size_t cachePages = 64) {
    auto file =
        jet::openPosixFile(testsupport::fixturePath(fixture).string(), jet::OpenMode::ReadOnly);
    EXPECT_TRUE(file) << file.status().message();
    if (!file) return nullptr;
    auto header = jet::readDatabaseHeader(**file);
    EXPECT_TRUE(header) << header.status().message();
    if (!header) return nullptr;
    return std::make_shared<jet::DatabaseContext>(std::move(*file), *header, cachePages);
}

// The stored definition of a user table, found through the catalog.
inline jet::TableDefinition definitionOf(jet::DatabaseContext& context, const std::string& table) {
    auto catalog = jet::Catalog::load(context);
    EXPECT_TRUE(catalog) << catalog.status().message();
    if (!catalog) return {};
    const jet::CatalogEntry* entry = catalog->findUserTable(table);
    EXPECT_NE(entry, nullptr) << table;
    if (entry == nullptr) return {};
    auto definition = jet::readTableDefinition(context.pages, *context.format, entry->tdefPage(),
                                               context.header.codePage);
    EXPECT_TRUE(definition) << definition.status().message();
    if (!definition) return {};
    definition->def.name = entry->name;
    return std::move(*definition);
}

}  // namespace enginetest
