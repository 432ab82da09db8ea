/*
 * Checks a requested table against the file's limits and turns it into a TableDefinition ready for
 * serialization. layoutTable validates the table's name and column count, then lays out each
 * column through layoutColumn. Columns are numbered in request order and given fixed-data offsets
 * and variable slots. Each requested index is then resolved to column numbers, and a matching real
 * and logical index pair is built from it. Every failure is an InvalidArgument naming the table
 * and, where it applies, the column or index. The first failure ends the layout.
 */
#include "jet/create/creation_table_layout.h"

#include <set>

#include "jet/codec/text_codec.h"
#include "jet/indexes/index_key.h"
#include "jet/util/error_context.h"

namespace jet {
namespace {

constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxIndexColumns = 10;

Status checkName(const std::string& what, const std::string& name) {
    // An empty name fails before the length check. The 64-character limit is measured with
    // utf16Length, not in bytes.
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

Result<Column> layoutColumn(JetVersion version, const std::string& table, const NewColumn& wanted) {
    const std::string where = "table " + quoted(table) + ", column " + quoted(wanted.name);
    Column column;
    column.name = wanted.name;
    column.type = wanted.type;
    // Every column gets the general sort order and the updatable flag. Only Jet 3 columns also
    // record code page 1252.
    column.sortOrder = kGeneralSortOrder;
    if (version == JetVersion::Jet3) column.codePage = 1252;
    column.flags = kColumnUpdatable;
    switch (wanted.type) {
        case ColumnType::Text:
        case ColumnType::Binary:
            if (wanted.size < 1 || wanted.size > 255) {
                return Status::invalidArgument(where + ": the size must be 1 to 255, not " +
                                               std::to_string(wanted.size));
            }
            // Jet 4 stores Text as two bytes per character, so a Text size of 50 gives length 100.
            // Binary columns, and Text in Jet 3, keep the size as a byte count.
            column.length = wanted.type == ColumnType::Text && version == JetVersion::Jet4
                                ? static_cast<uint16_t>(wanted.size * 2)
                                : wanted.size;
            break;
        case ColumnType::Memo:
        case ColumnType::Ole:
            // Memo and Ole are neither fixed nor sized, so no length is set here.
            break;
        case ColumnType::Numeric:
            if (version == JetVersion::Jet3) {
                return Status::invalidArgument(where + ": Access 97 files have no Numeric type");
            }
            if (wanted.precision < 1 || wanted.precision > 28 || wanted.scale > wanted.precision) {
                return Status::invalidArgument(where + ": precision " +
                                               std::to_string(wanted.precision) + " and scale " +
                                               std::to_string(wanted.scale) + " are out of range");
            }
            column.precision = wanted.precision;
            column.scale = wanted.scale;
            // Numeric falls through so that it also gets the fixed flag and its 17-byte length
            // from fixedLength.
            [[fallthrough]];
        default:
            column.flags |= kColumnFixed;
            column.length = fixedLength(wanted.type);
            if (column.length == 0) return Status::invalidArgument(where + ": unknown column type");
    }
    // The AutoNumber check runs after the type switch, so a size or type error is reported first.
    if (wanted.autoNumber) {
        if (wanted.type != ColumnType::Long) {
            return Status::invalidArgument(where + ": only a Long column can be an AutoNumber");
        }
        column.flags |= kColumnAutoNumber;
    }
    if (version == JetVersion::Jet4 &&
        (wanted.type == ColumnType::Text || wanted.type == ColumnType::Memo)) {
        // Only Jet 4 Text and Memo columns are marked compressible.
        column.extraFlags = kColumnCompressible;
    }
    return column;
}

}  // namespace

Result<TableDefinition> layoutTable(JetVersion version, const NewTable& wanted, bool system) {
    const std::string where = "table " + quoted(wanted.name);
    JET_TRY(checkName("a table", wanted.name));
    if (wanted.columns.empty()) return Status::invalidArgument(where + " has no columns");
    if (wanted.columns.size() > kMaxColumns) {
        return Status::invalidArgument(where + " has more than " + std::to_string(kMaxColumns) +
                                       " columns");
    }

    TableDefinition table;
    table.tableType = system ? kTableTypeSystem : kTableTypeUser;
    TableDef& def = table.def;
    def.name = wanted.name;

    // fixedOffset adds up the byte positions of fixed columns in column order. varSlots counts the
    // variable columns placed so far.
    uint16_t fixedOffset = 0;
    uint16_t varSlots = 0;
    for (const NewColumn& wantedColumn : wanted.columns) {
        JET_TRY(checkName(where + ": a column", wantedColumn.name));
        // This lookup runs before the column is added, so it only compares against earlier
        // columns.
        if (def.findColumn(wantedColumn.name) != nullptr) {
            return Status::invalidArgument(where + ": two columns are named " +
                                           quoted(wantedColumn.name));
        }
        JET_ASSIGN(Column column, layoutColumn(version, wanted.name, wantedColumn));
        column.number = static_cast<uint16_t>(def.columns.size());
        if (column.isFixed()) {
            // A fixed column takes the current slot count as its varIndex without using up a slot,
            // and Boolean gets no fixed offset or bytes. For Long, Text, Boolean, Double: var
            // indexes are 0, 0, 1, 1; Long gets offset 0 and Double offset 4; fixedOffset ends at
            // 12.
            column.varIndex = varSlots;
            if (column.type != ColumnType::Boolean) {
                column.fixedOffset = fixedOffset;
                fixedOffset = static_cast<uint16_t>(fixedOffset + column.length);
            }
        } else {
            column.varIndex = varSlots++;
        }
        // Each long-value column gets an entry with empty maps, in column order. Part G of the
        // serialized definition is written from these entries.
        if (column.isLongValue()) table.longValueMaps.push_back({column.number, {}, {}});
        def.columns.push_back(std::move(column));
    }
    // In a fresh layout, maxColumns equals the number of columns.
    def.maxColumns = static_cast<uint16_t>(def.columns.size());
    def.varColumnSlots = varSlots;

    bool hasPrimaryKey = false;
    for (const NewIndex& wantedIndex : wanted.indexes) {
        JET_TRY(checkName(where + ": an index", wantedIndex.name));
        const std::string at = where + ", index " + quoted(wantedIndex.name);
        // Index names are compared with namesMatch, and only against the indexes already accepted.
        for (const Index& other : def.indexes) {
            if (namesMatch(other.name, wantedIndex.name)) {
                return Status::invalidArgument(where + ": two indexes are named " +
                                               quoted(wantedIndex.name));
            }
        }
        if (wantedIndex.columns.empty() || wantedIndex.columns.size() > kMaxIndexColumns) {
            return Status::invalidArgument(at + ": an index has 1 to 10 columns");
        }
        // A second primary key is rejected. A primary key also counts as unique, as the flags
        // below show.
        if (wantedIndex.primaryKey && hasPrimaryKey) {
            return Status::invalidArgument(at + ": the table already has a primary key");
        }
        hasPrimaryKey = hasPrimaryKey || wantedIndex.primaryKey;

        RealIndex real;
        for (const NewIndexColumn& key : wantedIndex.columns) {
            const Column* column = def.findColumn(key.name);
            if (column == nullptr) {
                return Status::invalidArgument(at + ": no column " + quoted(key.name));
            }
            // Each key column is stored by its column number, in the order the request lists them,
            // with its direction.
            real.columns.push_back({column->number, key.ascending});
        }
        // Support for the key is checked per version, once every key column has been resolved.
        JET_TRY(checkIndexKeySupported(version, wantedIndex.name, real.columns, def.columns)
                    .withContext(where));
        uint8_t flags = 0;
        if (wantedIndex.unique || wantedIndex.primaryKey) flags |= kIndexUnique;
        // Access's own catalog marks its Id key primary but not required.
        if ((wantedIndex.primaryKey && !system) || wantedIndex.required) flags |= kIndexRequired;
        if (wantedIndex.ignoreNulls) flags |= kIndexIgnoreNulls;
        // Jet 4 indexes always carry kIndexJet4, whatever else was requested.
        if (version == JetVersion::Jet4) flags |= kIndexJet4;
        real.flags = flags;

        Index index;
        index.name = wantedIndex.name;
        // Each requested index becomes exactly one real and one logical index, so both numbers
        // equal the index's position in the request, counted from 0.
        index.logicalNumber = static_cast<uint32_t>(def.indexes.size());
        index.realNumber = static_cast<uint32_t>(table.realIndexes.size());
        index.columns = real.columns;
        index.flags = flags;
        // Type 1 marks the primary-key index, and every other index gets 0.
        index.indexType = wantedIndex.primaryKey ? 1 : 0;
        table.realIndexes.push_back(std::move(real));
        def.indexes.push_back(std::move(index));
    }
    return table;
}

}  // namespace jet
