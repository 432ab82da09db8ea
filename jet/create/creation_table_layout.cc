#include "jet/create/creation_table_layout.h"

#include <set>

#include "jet/codec/text_codec.h"
#include "jet/indexes/index_key.h"

namespace jet {
namespace {

constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxIndexColumns = 10;
constexpr uint8_t kFlagFixed = 0x01;
constexpr uint8_t kFlagUpdatable = 0x02;
constexpr uint8_t kFlagAutoNumber = 0x04;
constexpr uint8_t kExtraCompressed = 0x01;
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;
constexpr uint8_t kIndexJet4 = 0x80;  // on every Jet 4 index

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

Status checkName(const std::string& what, const std::string& name) {
    if (name.empty()) return Status::invalidArgument(what + " has no name");
    if (utf16Length(name) > kMaxNameLength) {
        return Status::invalidArgument(what + " " + quoted(name) + ": a name has at most " +
                                       std::to_string(kMaxNameLength) + " characters");
    }
    return Status::ok();
}

// Bytes a fixed column takes; 0 for variable columns.
uint16_t fixedLength(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
        case ColumnType::Single:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        default:
            return 0;
    }
}

Result<Column> layoutColumn(JetVersion version, const std::string& table, const NewColumn& spec) {
    const std::string where = "table " + quoted(table) + ", column " + quoted(spec.name);
    Column column;
    column.name = spec.name;
    column.type = spec.type;
    column.sortOrder = kGeneralSortOrder;
    if (version == JetVersion::Jet3) column.codePage = 1252;
    column.flags = kFlagUpdatable;
    switch (spec.type) {
        case ColumnType::Text:
        case ColumnType::Binary:
            if (spec.size < 1 || spec.size > 255) {
                return Status::invalidArgument(where + ": the size must be 1 to 255, not " +
                                               std::to_string(spec.size));
            }
            column.length = spec.type == ColumnType::Text && version == JetVersion::Jet4
                                ? static_cast<uint16_t>(spec.size * 2)
                                : spec.size;
            break;
        case ColumnType::Memo:
        case ColumnType::Ole:
            break;
        case ColumnType::Numeric:
            if (version == JetVersion::Jet3) {
                return Status::invalidArgument(where + ": Access 97 files have no Numeric type");
            }
            if (spec.precision < 1 || spec.precision > 28 || spec.scale > spec.precision) {
                return Status::invalidArgument(where + ": precision " +
                                               std::to_string(spec.precision) + " and scale " +
                                               std::to_string(spec.scale) + " are out of range");
            }
            column.precision = spec.precision;
            column.scale = spec.scale;
            [[fallthrough]];
        default:
            column.flags |= kFlagFixed;
            column.length = fixedLength(spec.type);
            if (column.length == 0) return Status::invalidArgument(where + ": unknown column type");
    }
    if (spec.autoNumber) {
        if (spec.type != ColumnType::Long) {
            return Status::invalidArgument(where + ": only a Long column can be an AutoNumber");
        }
        column.flags |= kFlagAutoNumber;
    }
    if (version == JetVersion::Jet4 &&
        (spec.type == ColumnType::Text || spec.type == ColumnType::Memo)) {
        column.extraFlags = kExtraCompressed;
    }
    return column;
}

}  // namespace

Result<TableDefinition> layoutTable(JetVersion version, const NewTable& spec, bool system) {
    const std::string where = "table " + quoted(spec.name);
    JET_TRY(checkName("a table", spec.name));
    if (spec.columns.empty()) return Status::invalidArgument(where + " has no columns");
    if (spec.columns.size() > kMaxColumns) {
        return Status::invalidArgument(where + " has more than " + std::to_string(kMaxColumns) +
                                       " columns");
    }

    TableDefinition table;
    table.tableType = system ? kTableTypeSystem : kTableTypeUser;
    TableDef& def = table.def;
    def.name = spec.name;

    uint16_t fixedOffset = 0;
    uint16_t varSlots = 0;
    for (const NewColumn& columnSpec : spec.columns) {
        JET_TRY(checkName(where + ": a column", columnSpec.name));
        if (def.findColumn(columnSpec.name) != nullptr) {
            return Status::invalidArgument(where + ": two columns are named " +
                                           quoted(columnSpec.name));
        }
        JET_ASSIGN(Column column, layoutColumn(version, spec.name, columnSpec));
        column.number = static_cast<uint16_t>(def.columns.size());
        if (column.isFixed()) {
            column.varIndex = varSlots;
            if (column.type != ColumnType::Boolean) {
                column.fixedOffset = fixedOffset;
                fixedOffset = static_cast<uint16_t>(fixedOffset + column.length);
            }
        } else {
            column.varIndex = varSlots++;
        }
        if (column.isLongValue()) table.longValueMaps.push_back({column.number, {}, {}});
        def.columns.push_back(std::move(column));
    }
    def.maxColumns = static_cast<uint16_t>(def.columns.size());
    def.varColumnSlots = varSlots;

    bool hasPrimaryKey = false;
    for (const NewIndex& indexSpec : spec.indexes) {
        JET_TRY(checkName(where + ": an index", indexSpec.name));
        const std::string at = where + ", index " + quoted(indexSpec.name);
        for (const Index& other : def.indexes) {
            if (namesMatch(other.name, indexSpec.name)) {
                return Status::invalidArgument(where + ": two indexes are named " +
                                               quoted(indexSpec.name));
            }
        }
        if (indexSpec.columns.empty() || indexSpec.columns.size() > kMaxIndexColumns) {
            return Status::invalidArgument(at + ": an index has 1 to 10 columns");
        }
        if (indexSpec.primaryKey && hasPrimaryKey) {
            return Status::invalidArgument(at + ": the table already has a primary key");
        }
        hasPrimaryKey = hasPrimaryKey || indexSpec.primaryKey;

        RealIndex real;
        for (const NewIndexColumn& key : indexSpec.columns) {
            const Column* column = def.findColumn(key.name);
            if (column == nullptr) {
                return Status::invalidArgument(at + ": no column " + quoted(key.name));
            }
            real.columns.push_back({column->number, key.ascending});
        }
        JET_TRY(checkIndexKeySupported(version, indexSpec.name, real.columns, def.columns)
                    .withContext(where));
        uint8_t flags = 0;
        if (indexSpec.unique || indexSpec.primaryKey) flags |= kIndexUnique;
        // Access's own catalog marks its Id key primary but not required.
        if ((indexSpec.primaryKey && !system) || indexSpec.required) flags |= kIndexRequired;
        if (indexSpec.ignoreNulls) flags |= kIndexIgnoreNulls;
        if (version == JetVersion::Jet4) flags |= kIndexJet4;
        real.flags = flags;

        Index index;
        index.name = indexSpec.name;
        index.logicalNumber = static_cast<uint32_t>(def.indexes.size());
        index.realNumber = static_cast<uint32_t>(table.realIndexes.size());
        index.columns = real.columns;
        index.flags = flags;
        index.indexType = indexSpec.primaryKey ? 1 : 0;
        table.realIndexes.push_back(std::move(real));
        def.indexes.push_back(std::move(index));
    }
    return table;
}

}  // namespace jet
