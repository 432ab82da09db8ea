/*
 * Loads the system catalog and sorts its table rows into user and system lists. The catalog's own
 * definition is read first, and the five columns it needs are found by name once, before any row
 * is read. Every row is then decoded into a CatalogEntry and kept only if it passes isUserTable or
 * isSystemTable. Any decoding failure stops the load. Lookups scan the kept lists in catalog
 * order.
 */
#include "jet/tables/catalog.h"

#include <variant>

#include "jet/tables/row_decoder.h"
#include "jet/tables/table_definition.h"
#include "jet/tables/table_rows.h"

namespace jet {
namespace {

constexpr const char* kWhere = "the system catalog";

struct CatalogColumns {
    size_t id, parentId, name, type, flags;
};

// The position comes from the pointer's offset into def.columns: the third column gives 2. This
// relies on findColumn pointing into that vector.
Result<size_t> columnIndex(const TableDef& def, std::string_view name) {
    const Column* column = def.findColumn(name);
    if (column == nullptr) {
        return Status::corruption("the system catalog has no column \"" + std::string(name) + "\"");
    }
    return static_cast<size_t>(column - def.columns.data());
}

// Long (and Integer) catalog values as unsigned 32 bits; NULL is 0.
Result<uint32_t> integerOf(const Value& value, std::string_view column) {
    if (const auto* v = std::get_if<int32_t>(&value)) return static_cast<uint32_t>(*v);
    if (const auto* v = std::get_if<int16_t>(&value)) {
        return static_cast<uint32_t>(static_cast<int32_t>(*v));
    }
    if (const auto* v = std::get_if<uint8_t>(&value)) return uint32_t{*v};
    if (isNull(value)) return uint32_t{0};
    return Status::corruption("the system catalog's column \"" + std::string(column) +
                              "\" does not hold whole numbers");
}

Result<CatalogEntry> readEntry(const RowDecoder& decoder, const TableDef& def,
                               const std::vector<RawField>& fields, const CatalogColumns& at) {
    CatalogEntry entry;
    auto number = [&](size_t index) -> Result<uint32_t> {
        JET_ASSIGN(Value value, decoder.decode(def.columns[index], fields[index]));
        return integerOf(value, def.columns[index].name);
    };
    JET_ASSIGN(entry.id, number(at.id));
    JET_ASSIGN(entry.parentId, number(at.parentId));
    JET_ASSIGN(uint32_t type, number(at.type));
    // Type is read as 32 bits and then cut to int16 to match CatalogEntry::type.
    entry.type = static_cast<int16_t>(type);
    JET_ASSIGN(entry.flags, number(at.flags));
    JET_ASSIGN(Value name, decoder.decode(def.columns[at.name], fields[at.name]));
    // A Name that is not text, such as NULL, leaves the name empty, and both table tests reject an
    // empty name.
    if (auto* text = std::get_if<std::string>(&name)) entry.name = std::move(*text);
    return entry;
}

// This test and isSystemTable differ only in the flag test, so an entry passes at most one of
// them.
bool isUserTable(const CatalogEntry& entry) {
    return entry.type == kObjectTypeTable && entry.parentId == kTablesContainerId &&
           (entry.flags & kSystemObjectFlags) == 0 && !entry.name.empty();
}

bool isSystemTable(const CatalogEntry& entry) {
    return entry.type == kObjectTypeTable && entry.parentId == kTablesContainerId &&
           (entry.flags & kSystemObjectFlags) != 0 && !entry.name.empty();
}

}  // namespace

Result<Catalog> Catalog::load(DatabaseContext& context) {
    // Attaches the catalog's context to failures from the definition and from each row.
    auto fail = [](const Status& status) { return status.withContext(kWhere); };
    auto table = readTableDefinition(context.pages, *context.format, kCatalogTdefPage,
                                     context.header.codePage);
    if (!table) return fail(table.status());
    const TableDef& def = table->def;

    CatalogColumns at{};
    JET_ASSIGN(at.id, columnIndex(def, "Id"));
    JET_ASSIGN(at.parentId, columnIndex(def, "ParentId"));
    JET_ASSIGN(at.name, columnIndex(def, "Name"));
    JET_ASSIGN(at.type, columnIndex(def, "Type"));
    JET_ASSIGN(at.flags, columnIndex(def, "Flags"));

    RowDecoder decoder(context, def);
    Catalog catalog;
    // A failing row ends the walk, and load returns that failure instead of a partial catalog.
    JET_TRY(forEachRow(context, *table, decoder, kWhere, [&](const std::vector<RawField>& fields) {
        auto entry = readEntry(decoder, def, fields, at);
        if (!entry) return fail(entry.status());
        if (isUserTable(*entry)) {
            catalog.userTables_.push_back(std::move(*entry));
        } else if (isSystemTable(*entry)) {
            catalog.systemTables_.push_back(std::move(*entry));
        }
        return Status::ok();
    }));
    return catalog;
}

const CatalogEntry* Catalog::findUserTable(std::string_view name) const {
    // Two passes are made, so an exact match anywhere in the list wins over an earlier entry that
    // only matches through namesMatch.
    for (const auto& entry : userTables_) {
        if (entry.name == name) return &entry;
    }
    for (const auto& entry : userTables_) {
        if (namesMatch(entry.name, name)) return &entry;
    }
    return nullptr;
}

const CatalogEntry* Catalog::findSystemTable(std::string_view name) const {
    for (const auto& entry : systemTables_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace jet
