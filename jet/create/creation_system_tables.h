// The system tables every new database holds, as Access makes them, and
// the rows of the catalog (MSysObjects) and of its access-control list
// (MSysACEs) once the page of every table is known.
//
// Catalog Ids: the three containers 0x0F000001-3 under 0x0F000000, MSysDb
// 0x10000000 under the Databases container, each table its tdef page under
// the Tables container. System objects carry flags 0x80000000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/schema.h"

namespace jet {

inline constexpr int32_t kTablesContainerId = 0x0F000001;

// MSysObjects, MSysACEs, MSysQueries, MSysRelationships, in the order their
// definitions take pages 2, 3, 4 and 5.
std::vector<NewTable> systemTables(JetVersion version);

struct CatalogTable {
    std::string name;
    uint32_t tdefPage = 0;
    bool system = false;
};

// The rows of MSysObjects and of MSysACEs for these tables. `now` stamps
// every object's creation and update.
std::vector<std::vector<Value>> catalogRows(JetVersion version,
                                            const std::vector<CatalogTable>& tables, double now);
std::vector<std::vector<Value>> accessControlRows(JetVersion version,
                                                  const std::vector<CatalogTable>& tables);

}  // namespace jet
