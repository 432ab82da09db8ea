// What the parts of the integrity check share while it runs: the open
// database, the report being written, the page ledger, and what is known of
// each table. Internal to jet/integrity_check*.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/check/integrity_check_ledger.h"
#include "jet/check/integrity_check_report.h"
#include "jet/tables/database_context.h"
#include "jet/tables/table_definition.h"

namespace jet {

// A table the catalog lists, and the owners its pages are booked under.
struct CheckedTable {
    std::string name;
    uint32_t tdefPage = 0;
    bool isSystem = false;  // a system table by its catalog flags or its definition
    std::optional<TableDefinition> definition;

    OwnerId dataOwner = kNoOwner;
    std::vector<uint32_t> freeMapPages;      // the free-space map's pages
    std::vector<OwnerId> indexOwners;        // per real index
    std::vector<bool> indexMapRead;          // per real index: its map could be read
    std::map<uint16_t, OwnerId> lvalOwners;  // per memo/OLE column number

    // "table "Cards""
    std::string label() const { return "table \"" + name + "\""; }
};

struct CheckState {
    CheckState(DatabaseContext& database, IntegrityReport& out)
        : db(database), report(out), ledger(database.pages.pageCount()) {}

    const Format& format() const { return *db.format; }
    JetVersion version() const { return db.format->version; }
    uint32_t pageCount() const { return ledger.pageCount(); }

    DatabaseContext& db;
    IntegrityReport& report;
    PageLedger ledger;
    OwnerId mapRowsOwner = kNoOwner;
    std::vector<CheckedTable> tables;

    // Who points at each LVAL row (by its RowId as a u32): the first value
    // seen there, to tell when two values share a row.
    struct LvalUser {
        size_t table = 0;  // index into tables
        uint16_t columnNumber = 0;
        uint32_t page = 0;
        uint8_t slot = 0;
    };
    std::unordered_map<uint32_t, LvalUser> lvalUsers;

    // Indexes whose entry count in the definition differs from their tree.
    size_t looseIndexCounters = 0;

    CheckProgressReport progress;  // may be empty
    size_t currentTable = 0;

    // Tells the progress as table `table` begins.
    void tellProgress(size_t table) {
        currentTable = table;
        if (progress) progress({table, tables.size(), report.coverage().rows});
    }
    // Tells the progress every 4096 rows: often enough for a line a user
    // watches, rarely enough to cost nothing.
    void rowChecked() {
        const uint64_t rows = ++report.coverage().rows;
        if (progress && rows % 4096 == 0) progress({currentTable, tables.size(), rows});
    }
};

// The name of a real index: the names of the logical indexes it serves,
// joined with "/" ("PrimaryKey"), or "#n" when none names it.
std::string realIndexName(const TableDef& def, size_t realNumber);

// "page 12, row 3"
inline std::string rowLabel(uint32_t page, uint32_t slot) {
    return "page " + std::to_string(page) + ", row " + std::to_string(slot);
}

}  // namespace jet
