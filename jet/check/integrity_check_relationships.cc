/*
 * Checks each relationship from the catalog: both tables and all paired columns must exist. The
 * keys of every referenced row are gathered into a set, and then each referencing row whose key is
 * fully non-null is looked up in it. eachKey walks and decodes rows, and checkOne reports a fault
 * for an enforced relationship and a note for one that is not enforced.
 */
#include "jet/check/integrity_check_relationships.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "jet/tables/catalog.h"
#include "jet/tables/relationships.h"
#include "jet/tables/row_decoder.h"
#include "jet/tables/table_rows.h"

namespace jet {
namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Only tables whose definition could be read are matched, so a table with an unreadable definition
// counts as missing.
const CheckedTable* findTable(const CheckState& state, const std::string& name) {
    for (const CheckedTable& table : state.tables) {
        if (table.definition && namesMatch(table.name, name)) return &table;
    }
    return nullptr;
}

// Calls `visit` with the key of every row of `table` that decodes (rows that
// do not are the row check's faults). False when the table cannot be read.
template <typename Visit>
Status eachKey(CheckState& state, const CheckedTable& table, const std::vector<size_t>& columns,
               Visit visit) {
    const TableDefinition& definition = *table.definition;
    JET_ASSIGN(auto rows, TableRows::open(state.db, definition));
    RowDecoder decoder(state.db, definition.def);
    std::vector<RawField> fields;
    // One vector is reused for every row, so `visit` must copy what it keeps.
    std::vector<Value> key(columns.size());
    // The next row is fetched before this one is read, so a row that fails to read or split is
    // skipped and the walk goes on.
    auto row = rows.first();
    while (true) {
        if (!row) return row.status();
        if (!*row) return Status::ok();
        const RowId id = **row;
        row = rows.next(id);
        auto image = rows.read(id);
        if (!image || !decoder.splitInto(image->bytes, fields)) continue;
        bool decoded = true;
        for (size_t i = 0; i < columns.size() && decoded; ++i) {
            // `columns` holds positions in def.columns, and the same positions index `fields`.
            auto value = decoder.decode(definition.def.columns[columns[i]], fields[columns[i]]);
            decoded = value.isOk();
            if (decoded) key[i] = std::move(*value);
        }
        if (decoded) visit(id, key);
    }
}

void checkOne(CheckState& state, const Relationship& relationship) {
    const std::string label = "relationship " + quoted(relationship.name);
    // Enforced relationships give faults and the rest give notes, with the same wording.
    auto issue = [&](const std::string& text) {
        if (relationship.isEnforced()) {
            state.report.addFault(IssueArea::Relationship, label + ": " + text);
        } else {
            state.report.addNote(IssueArea::Relationship, label + " (not enforced): " + text);
        }
    };
    const CheckedTable* referencing = findTable(state, relationship.referencingTable);
    const CheckedTable* referenced = findTable(state, relationship.referencedTable);
    if (referencing == nullptr || referenced == nullptr) {
        issue("names table " +
              quoted(referencing == nullptr ? relationship.referencingTable
                                            : relationship.referencedTable) +
              ", which the database lacks");
        return;
    }
    std::vector<size_t> from, to;
    for (const auto& pair : relationship.columns) {
        const Column* a = referencing->definition->def.findColumn(pair.referencing);
        const Column* b = referenced->definition->def.findColumn(pair.referenced);
        if (a == nullptr || b == nullptr) {
            issue("names column " + quoted(a == nullptr ? pair.referencing : pair.referenced) +
                  ", which its table lacks");
            return;
        }
        // The pointer differences turn findColumn's results into positions in the columns vector,
        // which eachKey needs.
        from.push_back(static_cast<size_t>(a - referencing->definition->def.columns.data()));
        to.push_back(static_cast<size_t>(b - referenced->definition->def.columns.data()));
    }
    std::unordered_set<std::string> keys;
    Status read = eachKey(state, *referenced, to, [&](RowId, const std::vector<Value>& key) {
        keys.insert(comparableKey(key));
    });
    // An unreadable referenced table stops the check before any row can be wrongly called an
    // orphan.
    if (!read) return state.report.addFault(IssueArea::Relationship, label, read);
    uint64_t orphans = 0;
    std::string first;
    read = eachKey(state, *referencing, from, [&](RowId id, const std::vector<Value>& key) {
        for (const Value& value : key) {
            // A key with any null column refers to nothing, so it is neither counted nor looked
            // up.
            if (isNull(value)) return;
        }
        if (keys.count(comparableKey(key)) != 0) return;
        // Every orphan is counted, but only the first one's location goes into the message.
        if (orphans++ == 0) first = rowLabel(id.page, id.slot);
    });
    if (!read) return state.report.addFault(IssueArea::Relationship, label, read);
    if (orphans == 0) return;
    issue(std::to_string(orphans) + " row(s) of " + referencing->label() + " refer to no row of " +
          referenced->label() + " (the first at " + first + ")");
}

}  // namespace

void checkRelationships(CheckState& state) {
    auto catalog = Catalog::load(state.db);
    // With no catalog, there are no relationships to read.
    if (!catalog) return;  // the catalog's own check tells why
    auto relationships = readRelationships(state.db, *catalog);
    if (!relationships) {
        state.report.addFault(IssueArea::Relationship, "the relationships", relationships.status());
        return;
    }
    for (const Relationship& relationship : *relationships) checkOne(state, relationship);
}

}  // namespace jet
