/*
 * Checks a whole database file and gathers the findings in an IntegrityReport. The catalog is read
 * first to learn each table's definition page, and then every definition is read. Next come
 * booking each table's pages, page accounting and data page layouts. After that, each table's rows
 * are walked and fed to its real indexes, and the check ends with relationships and unused long
 * values. Faults are recorded rather than ending the check, so one damaged table or row does not
 * hide the rest. The path overload first settles an interrupted change through a journal overlay
 * on a file opened read-only.
 */
#include "jet/check/integrity_check.h"

#include <unordered_map>
#include <variant>

#include "jet/check/integrity_check_indexes.h"
#include "jet/check/integrity_check_pages.h"
#include "jet/check/integrity_check_relationships.h"
#include "jet/check/integrity_check_rows.h"
#include "jet/pages/database_header.h"
#include "jet/tables/catalog.h"
#include "jet/tables/row_layout.h"
#include "jet/tables/table_rows.h"
#include "jet/tables/value_codec.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

constexpr size_t kCheckCachePages = 256;
// Keeps the low 24 bits of a catalog Id as the definition page: an Id of 0x0A000123 gives page
// 0x123, which is 291.
constexpr uint32_t kTdefPageMask = 0x00FFFFFF;
constexpr const char* kCatalogName = "MSysObjects";

// What the check needs of a catalog row.
struct CatalogRow {
    uint32_t id = 0;
    int16_t type = 0;
    uint32_t flags = 0;
    std::string name;
};

// A null counts as 0, so an empty Flags reads as no flags; any other non-integer type gives
// nullopt, which readRow reports as "not a whole number".
std::optional<int64_t> wholeNumber(const Value& value) {
    if (const auto* v = std::get_if<int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<int16_t>(&value)) return *v;
    if (const auto* v = std::get_if<uint8_t>(&value)) return *v;
    if (isNull(value)) return 0;
    return std::nullopt;
}

// Reads MSysObjects through its own definition and turns each row of type kObjectTypeTable into a
// CheckedTable without a definition; readDefinitions fills those in later.
class CatalogReader {
  public:
    explicit CatalogReader(CheckState& state) : state_(state) {}

    // Lists the tables of MSysObjects (system tables too) in state.tables,
    // MSysObjects first.
    void read() {
        auto definition = readTableDefinition(state_.db.pages, state_.format(), kCatalogTdefPage,
                                              state_.db.header.codePage);
        if (!definition) {
            state_.report.addFault(IssueArea::File, "the system catalog", definition.status());
            return;
        }
        CheckedTable catalog;
        catalog.name = kCatalogName;
        catalog.tdefPage = kCatalogTdefPage;
        catalog.isSystem = true;
        catalog.definition = std::move(*definition);
        catalog.definition->def.name = kCatalogName;
        state_.tables.push_back(std::move(catalog));
        listTables();
    }

  private:
    void fault(const std::string& context, const Status& status) {
        state_.report.addFault(IssueArea::File, "the system catalog" + context, status);
    }

    // The tables found are added at the end, so that the catalog's own
    // definition stays in place while its rows are read.
    void listTables() {
        std::vector<CheckedTable> found;
        listTables(found);
        for (CheckedTable& table : found) state_.tables.push_back(std::move(table));
    }

    void listTables(std::vector<CheckedTable>& found) {
        const TableDefinition& definition = *state_.tables.front().definition;
        const TableDef& def = definition.def;
        // All four columns must exist before any row is read, because the value lambda in readRow
        // uses findColumn's result without checking it.
        for (const char* name : {"Id", "Name", "Type", "Flags"}) {
            if (def.findColumn(name) == nullptr) {
                state_.report.addFault(IssueArea::File, std::string("the system catalog has no "
                                                                    "column \"") +
                                                            name + "\"");
                return;
            }
        }
        auto rows = TableRows::open(state_.db, definition);
        if (!rows) return fault("", rows.status());
        // Maps each definition page already claimed to its table's label, so that two catalog rows
        // naming one page can be reported.
        std::unordered_map<uint32_t, std::string> byPage;
        auto next = rows->first();
        while (true) {
            // A failed step ends the listing with a single fault; the tables found so far are
            // still appended by the caller.
            if (!next) return fault("", next.status());
            if (!*next) break;
            const RowId id = **next;
            auto row = readRow(*rows, def, id);
            // A row that fails to read or decode is reported inside readRow and skipped; objects
            // that are not tables are skipped silently.
            if (row && row->type == kObjectTypeTable) addTable(*row, byPage, found);
            next = rows->next(id);
        }
    }

    std::optional<CatalogRow> readRow(TableRows& rows, const TableDef& def, RowId id) {
        const std::string at = ", " + rowLabel(id.page, id.slot);
        auto image = rows.read(id);
        if (!image) {
            fault(at, image.status());
            return std::nullopt;
        }
        auto fields = splitRow(state_.version(), def, image->bytes);
        if (!fields) {
            fault(at, fields.status());
            return std::nullopt;
        }
        auto value = [&](const char* name) -> Result<Value> {
            const Column* column = def.findColumn(name);
            // The fields come back in column order, so a column's offset in def.columns is the
            // index of its raw field.
            const RawField& field = (*fields)[static_cast<size_t>(column - def.columns.data())];
            return decodeField(state_.version(), *column, field, state_.db.header.codePage);
        };
        CatalogRow row;
        for (const char* name : {"Id", "Type", "Flags"}) {
            auto decoded = value(name);
            std::optional<int64_t> number;
            if (decoded) number = wholeNumber(*decoded);
            if (!number) {
                fault(at + ", column \"" + name + "\"",
                      decoded ? Status::corruption("not a whole number") : decoded.status());
                return std::nullopt;
            }
            // The three names start with distinct letters, so the first letter picks the field to
            // set; the casts narrow the int64_t to the field's width.
            if (name[0] == 'I') row.id = static_cast<uint32_t>(*number);
            if (name[0] == 'T') row.type = static_cast<int16_t>(*number);
            if (name[0] == 'F') row.flags = static_cast<uint32_t>(*number);
        }
        auto name = value("Name");
        if (!name) {
            fault(at + ", column \"Name\"", name.status());
            return std::nullopt;
        }
        if (const auto* text = std::get_if<std::string>(&*name)) row.name = *text;
        return row;
    }

    void addTable(const CatalogRow& row, std::unordered_map<uint32_t, std::string>& byPage,
                  std::vector<CheckedTable>& found) {
        const uint32_t tdefPage = row.id & kTdefPageMask;
        const std::string label = "table \"" + row.name + "\"";
        // The catalog's own entry is expected once and adds no table, since the catalog is already
        // first in state.tables.
        if (tdefPage == kCatalogTdefPage) {
            if (!byPage.emplace(tdefPage, label).second) {
                state_.report.addFault(IssueArea::File,
                                       "the system catalog lists its own definition twice");
            }
            return;
        }
        // A page at or below the catalog's, or at or past the page count, is rejected: with 100
        // pages, page 100 fails and page 99 passes.
        if (tdefPage <= kCatalogTdefPage || tdefPage >= state_.pageCount()) {
            state_.report.addFault(IssueArea::File, "the system catalog places the definition of " +
                                                        label + " on page " +
                                                        std::to_string(tdefPage) +
                                                        ", outside the file's tables");
            return;
        }
        // The first row to claim a page keeps it; every later row naming that page is reported
        // together with the first row's label and skipped.
        if (auto other = byPage.find(tdefPage); other != byPage.end()) {
            state_.report.addFault(IssueArea::File, "the system catalog places both " + label +
                                                        " and " + other->second +
                                                        " on definition page " +
                                                        std::to_string(tdefPage));
            return;
        }
        byPage.emplace(tdefPage, label);
        CheckedTable table;
        table.name = row.name;
        table.tdefPage = tdefPage;
        table.isSystem = (row.flags & kSystemObjectFlags) != 0;
        found.push_back(std::move(table));
    }

    CheckState& state_;
};

void readDefinitions(CheckState& state) {
    for (CheckedTable& table : state.tables) {
        // The catalog entry already holds its definition from CatalogReader, so only the listed
        // tables are read here.
        if (!table.definition) {
            auto definition = readTableDefinition(state.db.pages, state.format(), table.tdefPage,
                                                  state.db.header.codePage);
            if (!definition) {
                state.report.addFault(IssueArea::File, table.label(), definition.status());
                // A table whose definition fails stays in the list without one, and the loops in
                // checkDatabase skip it.
                continue;
            }
            definition->def.name = table.name;
            table.definition = std::move(*definition);
        }
        if (table.definition->tableType == kTableTypeSystem) table.isSystem = true;
    }
}

// Builds one IndexChecker per real index, gives each one the id and values of every row as
// checkTableRows walks the rows, then calls finish on each once all rows have been seen.
void checkTable(CheckState& state, size_t tableIndex) {
    const CheckedTable& table = state.tables[tableIndex];
    std::vector<IndexChecker> indexes;
    for (size_t r = 0; r < table.definition->realIndexes.size(); ++r) {
        indexes.emplace_back(state, tableIndex, r);
    }
    checkTableRows(state, tableIndex, [&](RowId id, const std::vector<Value>* values) {
        for (IndexChecker& index : indexes) index.addRow(id, values);
    });
    for (IndexChecker& index : indexes) index.finish();
}

}  // namespace

Result<IntegrityReport> checkDatabase(DatabaseContext& context,
                                      const CheckProgressReport& progress) {
    IntegrityReport report;
    CheckState state(context, report);
    state.progress = progress;
    state.mapRowsOwner = state.ledger.addOwner("the usage maps");

    const GlobalMapView global = readGlobalMap(state);
    // The catalog is read first because it fills state.tables, which every later step walks.
    CatalogReader(state).read();
    readDefinitions(state);
    for (CheckedTable& table : state.tables) {
        if (table.definition) bookTablePages(state, table);
    }
    checkPageAccounting(state, global);
    checkDataPageLayouts(state);
    for (size_t i = 0; i < state.tables.size(); ++i) {
        if (!state.tables[i].definition) continue;
        // Progress is told by index in state.tables, so the catalog and system tables are counted
        // too.
        state.tellProgress(i);
        ++report.coverage().tables;
        checkTable(state, i);
    }
    checkRelationships(state);
    noteUnusedLongValues(state);
    // The count mismatches are gathered into one note rather than raising a fault for each index.
    if (state.looseIndexCounters > 0) {
        report.addNote(IssueArea::IndexEntry,
                       std::to_string(state.looseIndexCounters) +
                           " index(es) keep an entry count in their table's definition that "
                           "differs from their entries (Access keeps these counts loosely)");
    }
    report.coverage().pages = state.pageCount();

    // Faults leave inside the report as a successful result; only a read error turns the whole
    // check into a failure, prefixed with the file's name.
    if (!report.readError().isOk()) return inFile(report.readError(), context.fileName());
    return report;
}

Result<IntegrityReport> checkDatabaseFile(std::unique_ptr<File> file,
                                          const CheckProgressReport& progress) {
    if (!file) return Status::invalidArgument("no file given");
    auto header = readDatabaseHeader(*file);
    if (!header) return inFile(header.status(), file->name());
    DatabaseContext context(std::move(file), *header, kCheckCachePages);
    return checkDatabase(context, progress);
}

Result<IntegrityReport> checkDatabaseFile(const std::string& path,
                                          const CheckProgressReport& progress,
                                          InterruptedChange* settled) {
    JET_ASSIGN(auto file, openPosixFile(path, OpenMode::ReadOnly));
    // The file is opened read-only and wrapped in a JournalOverlayFile; settleInterruptedChange
    // works on that overlay, and the check then reads through the same overlay.
    auto overlay = std::make_unique<JournalOverlayFile>(std::move(file));
    JET_ASSIGN(InterruptedChange done,
               settleInterruptedChange(posixFileSystem(), path, nullptr, *overlay));
    if (settled) *settled = done;
    return checkDatabaseFile(std::move(overlay), progress);
}

}  // namespace jet
