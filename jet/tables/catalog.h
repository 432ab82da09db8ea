// Layer tables/: table definitions, the catalog, rows, long values and
// cursors. Uses sharing/ and the layers below it.
//
// The catalog: the tables listed in MSysObjects (definition on page 2).
// A user table is a row with Type 1, ParentId 0x0F000001 (the Tables
// container) and neither system flag (Flags & 0x80000002 == 0); its Id's low
// 24 bits are the page of its definition.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/result.h"
#include "jet/tables/database_context.h"

namespace jet {

struct CatalogEntry {
    std::string name;
    uint32_t id = 0;
    uint32_t parentId = 0;
    int16_t type = 0;
    uint32_t flags = 0;

    uint32_t tdefPage() const { return id & 0x00FFFFFF; }
};

inline constexpr uint32_t kTablesContainerId = 0x0F000001;
inline constexpr int16_t kObjectTypeTable = 1;
inline constexpr uint32_t kSystemObjectFlags = 0x80000002;

class Catalog {
  public:
    // Reads every row of MSysObjects and keeps the user tables, in catalog order.
    static Result<Catalog> load(DatabaseContext& context);

    const std::vector<CatalogEntry>& userTables() const { return userTables_; }
    // The user table of that name: an exact match first, else one that
    // differs only in letter case; nullptr when there is none.
    const CatalogEntry* findUserTable(std::string_view name) const;
    // A system table (MSysRelationships...) by its exact name; nullptr when absent.
    const CatalogEntry* findSystemTable(std::string_view name) const;

  private:
    std::vector<CatalogEntry> userTables_;
    std::vector<CatalogEntry> systemTables_;
};

}  // namespace jet
