/*
 * Reads the relationships system table into Relationship records, and turns key values into
 * strings that compare as Jet compares keys. readRelationships finds the table through the
 * catalog, locates its eight columns by name, decodes each row into a PairRow and rejects rows
 * naming no relationship or table. join then groups the rows by name in the order names first
 * appear, checks that the rows of a group agree, sorts each group by place and requires places 0
 * to n-1, each row carrying count n. comparableKey stands apart from that path: it tags and
 * normalizes each value so that equal keys give equal strings.
 */
#include "jet/tables/relationships.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <variant>

#include "jet/tables/row_decoder.h"
#include "jet/tables/table_definition.h"
#include "jet/tables/table_rows.h"

namespace jet {
namespace {

constexpr const char* kTableName = "MSysRelationships";

// One row of MSysRelationships.
struct PairRow {
    std::string name;
    uint32_t flags = 0;
    // count and place come from numberOf, so a null or non-integer value gives -1, which join
    // always rejects: no group has -1 rows or a place of -1.
    int64_t count = 0;
    int64_t place = 0;
    std::string referencingTable, referencingColumn, referencedTable, referencedColumn;
};

// Null and every non-text value give an empty string, which readRelationships rejects for the name
// and tables and join rejects for the columns.
std::string textOf(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

// -1 for null and for any type other than the three integer types handled here.
int64_t numberOf(const Value& value) {
    if (const auto* v = std::get_if<int32_t>(&value)) return *v;
    if (const auto* v = std::get_if<int16_t>(&value)) return *v;
    if (const auto* v = std::get_if<uint8_t>(&value)) return *v;
    return -1;
}

Status corrupt(const std::string& what) {
    return Status::corruption(std::string("the system table ") + kTableName + ": " + what);
}

Result<std::vector<Relationship>> join(const std::vector<PairRow>& rows) {
    std::vector<Relationship> relationships;
    std::map<std::string, size_t> byName;
    std::vector<std::vector<const PairRow*>> pairs;
    for (const PairRow& row : rows) {
        // emplace inserts only for a name not seen before; at->second then indexes relationships
        // and pairs alike, which grow together.
        auto [at, added] = byName.emplace(row.name, relationships.size());
        if (added) {
            Relationship relationship;
            relationship.name = row.name;
            relationship.flags = row.flags;
            relationship.referencingTable = row.referencingTable;
            relationship.referencedTable = row.referencedTable;
            relationships.push_back(std::move(relationship));
            pairs.emplace_back();
        }
        // Later rows of a relationship are held against its first row's tables and flags.
        const Relationship& relationship = relationships[at->second];
        if (!namesMatch(relationship.referencingTable, row.referencingTable) ||
            !namesMatch(relationship.referencedTable, row.referencedTable) ||
            relationship.flags != row.flags) {
            return corrupt("the rows of relationship \"" + row.name +
                           "\" disagree on its tables or flags");
        }
        // Pointers into rows stay valid because rows is not changed while join runs.
        pairs[at->second].push_back(&row);
    }
    for (size_t r = 0; r < relationships.size(); ++r) {
        auto& list = pairs[r];
        // Rows with places 1 and 0 of a two-pair relationship sort to 0, 1; each must then carry
        // count 2 and its own index as place, so a gap such as 0, 2 or a repeat such as 0, 0 is
        // rejected.
        std::sort(list.begin(), list.end(),
                  [](const PairRow* a, const PairRow* b) { return a->place < b->place; });
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->count != static_cast<int64_t>(list.size()) ||
                list[i]->place != static_cast<int64_t>(i) || list[i]->referencingColumn.empty() ||
                list[i]->referencedColumn.empty()) {
                return corrupt("relationship \"" + relationships[r].name +
                               "\" has a column pair missing, repeated or unnamed");
            }
            relationships[r].columns.push_back(
                {list[i]->referencingColumn, list[i]->referencedColumn});
        }
    }
    return relationships;
}

// Two lowercase digits per byte, high nibble first: 0x3A gives "3a".
std::string hex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string number(double value) {
    char text[40];
    // %.17g keeps enough digits to tell any two doubles apart; whole numbers print without a
    // decimal point, so 5 gives "5".
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A leading letter keeps kinds apart (t text, n number, b Yes/No, d date, g GUID, x bytes). Text
// is lowercased for ASCII A-Z only. Every integer and floating type and Currency share the double
// form, so int16 5 and double 5.0 both give "n5", and Currency 12345 ten-thousandths gives
// "n1.2345".
std::string comparable(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string lower = "t";
        for (char c : *text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return lower;
    }
    if (const auto* v = std::get_if<uint8_t>(&value)) return "n" + number(*v);
    if (const auto* v = std::get_if<int16_t>(&value)) return "n" + number(*v);
    if (const auto* v = std::get_if<int32_t>(&value)) return "n" + number(*v);
    if (const auto* v = std::get_if<float>(&value)) return "n" + number(*v);
    if (const auto* v = std::get_if<double>(&value)) return "n" + number(*v);
    if (const auto* v = std::get_if<Currency>(&value)) {
        return "n" + number(static_cast<double>(v->tenThousandths) / 10000.0);
    }
    if (const auto* v = std::get_if<bool>(&value)) return *v ? "b1" : "b0";
    if (const auto* v = std::get_if<DateTime>(&value)) return "d" + number(v->days);
    if (const auto* v = std::get_if<Guid>(&value)) return "g" + hex(v->bytes);
    if (const auto* v = std::get_if<Bytes>(&value)) return "x" + hex(*v);
    if (const auto* v = std::get_if<Numeric>(&value)) {
        std::string text = v->negative ? "m" : "p";
        // Digits are appended least significant first: magnitude 120 with scale 2 gives "p021s2";
        // a zero magnitude adds no digits.
        for (Uint128 m = v->magnitude; m > 0; m /= 10) text += static_cast<char>('0' + m % 10);
        return text + "s" + std::to_string(v->scale);
    }
    return "0";
}

}  // namespace

std::string comparableKey(std::span<const Value> key) {
    std::string text;
    for (const Value& value : key) {
        text += comparable(value);
        // The 0x1f separator keeps keys apart that would run together: ["ab","c"] gives
        // "tab\x1ftc\x1f", ["a","bc"] gives "ta\x1ftbc\x1f".
        text += '\x1f';
    }
    return text;
}

Result<std::vector<Relationship>> readRelationships(DatabaseContext& context,
                                                    const Catalog& catalog) {
    const CatalogEntry* entry = catalog.findSystemTable(kTableName);
    // A database without the table has no relationships; this is not an error.
    if (entry == nullptr) return std::vector<Relationship>{};
    // Adds the table name as context to statuses coming from lower layers.
    auto fail = [](const Status& status) { return status.withContext(kTableName); };
    auto table = readTableDefinition(context.pages, *context.format, entry->tdefPage(),
                                     context.header.codePage);
    if (!table) return fail(table.status());
    const TableDef& def = table->def;
    const char* names[] = {"szRelationship",
                           "grbit",
                           "ccolumn",
                           "icolumn",
                           "szObject",
                           "szColumn",
                           "szReferencedObject",
                           "szReferencedColumn"};
    // at[i] is the index in def.columns of the column named names[i], found by pointer difference;
    // fields is indexed the same way.
    size_t at[8];
    for (size_t i = 0; i < 8; ++i) {
        const Column* column = def.findColumn(names[i]);
        if (column == nullptr) return corrupt(std::string("no column \"") + names[i] + "\"");
        at[i] = static_cast<size_t>(column - def.columns.data());
    }
    RowDecoder decoder(context, def);
    std::vector<PairRow> pairRows;
    JET_TRY(
        forEachRow(context, *table, decoder, kTableName, [&](const std::vector<RawField>& fields) {
            Value values[8];
            for (size_t i = 0; i < 8; ++i) {
                auto value = decoder.decode(def.columns[at[i]], fields[at[i]]);
                if (!value) return fail(value.status());
                values[i] = std::move(*value);
            }
            // The fields follow the order of names: values[1] is grbit, values[2] ccolumn and
            // values[3] icolumn.
            PairRow pair{textOf(values[0]),   static_cast<uint32_t>(numberOf(values[1])),
                         numberOf(values[2]), numberOf(values[3]),
                         textOf(values[4]),   textOf(values[5]),
                         textOf(values[6]),   textOf(values[7])};
            if (pair.name.empty() || pair.referencingTable.empty() ||
                pair.referencedTable.empty()) {
                return corrupt("a row names no relationship or table");
            }
            pairRows.push_back(std::move(pair));
            return Status::ok();
        }));
    return join(pairRows);
}

}  // namespace jet
